/*
 * Keeps one process-wide crash hook behind a mutex and runs it before aborting; the default hook
 * prints to stderr.
 */
#include "engine/base/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace engine {

namespace {

void default_hook(const CrashInfo& info) {
    std::fprintf(stderr, "fatal: %s (%s:%u)\n", info.message.c_str(), info.location.file_name(),
                 static_cast<unsigned>(info.location.line()));
    std::fflush(stderr);
}

struct HookSlot {
    std::mutex mutex;
    CrashHook hook = default_hook;
};

HookSlot& slot() {
    static HookSlot instance;
    return instance;
}

}  // namespace

CrashHook set_crash_hook(CrashHook hook) {
    std::lock_guard lock(slot().mutex);
    CrashHook previous = std::move(slot().hook);
    slot().hook = std::move(hook);
    return previous;
}

void fatal(std::string_view message, std::source_location location) {
    CrashHook hook;
    {
        std::lock_guard lock(slot().mutex);
        // Copied so that the hook runs without the lock: the mutex is not recursive, and a hook
        // that calls set_crash_hook() would otherwise deadlock.
        hook = slot().hook;
    }
    if (hook) {
        hook(CrashInfo{std::string(message), location});
    }
    std::abort();
}

}  // namespace engine
