#pragma once
// Broken internal invariants end the program here: every installed crash hook runs (newest
// first, each deciding whether to chain to the one it replaced), then the process aborts.

#include <functional>
#include <source_location>
#include <string>
#include <string_view>

namespace engine {

struct CrashInfo {
    std::string message;
    std::source_location location;
};

using CrashHook = std::function<void(const CrashInfo&)>;

// Installs `hook` and returns the hook it replaces (empty when none), so the new hook can run it.
CrashHook set_crash_hook(CrashHook hook);

// Reports a broken invariant through the crash hook and aborts. Never returns.
[[noreturn]] void fatal(std::string_view message, std::source_location location = std::source_location::current());

}  // namespace engine
