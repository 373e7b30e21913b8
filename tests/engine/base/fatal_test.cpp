/*
 * Checks that a fatal error reports itself through the crash hook and then aborts. Calls that end
 * the process run in death-test children, where the parent matches the signal and the stderr text.
 * The hook is process-wide, so a test that replaces it in the parent has to put the original back.
 */
#include "engine/base/fatal.hpp"

#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

using ::testing::KilledBySignal;

TEST(FatalDeathTest, DefaultHookReportsMessageAndPlaceThenAborts) {
    EXPECT_EXIT(engine::fatal("children list lost entity 7"), KilledBySignal(SIGABRT),
                "fatal: children list lost entity 7 \\(.*fatal_test\\.cpp:[0-9]+\\)");
}

TEST(FatalDeathTest, HookSeesTheReportAndCanChainToThePreviousOne) {
    auto crash = [] {
        // The hook needs the one it replaces, which is known only once set_crash_hook returns. The
        // shared pointer is captured first and filled by the assignment, before fatal() can run
        // the hook.
        auto previous = std::make_shared<engine::CrashHook>();
        *previous = engine::set_crash_hook([previous](const engine::CrashInfo& info) {
            std::fprintf(stderr, "saving crash report: %s at line %u\n", info.message.c_str(),
                         static_cast<unsigned>(info.location.line()));
            (*previous)(info);
        });
        engine::fatal("broken schedule");
    };
    EXPECT_EXIT(crash(), KilledBySignal(SIGABRT),
                "saving crash report: broken schedule at line [0-9]+\nfatal: broken schedule");
}

TEST(FatalDeathTest, StillAbortsWithNoHook) {
    auto crash = [] {
        engine::set_crash_hook(nullptr);
        engine::fatal("no hook");
    };
    // The empty pattern matches any output, so only the abort is checked.
    EXPECT_EXIT(crash(), KilledBySignal(SIGABRT), "");
}

TEST(CrashHook, SetReturnsTheHookItReplaces) {
    int first_calls = 0;
    engine::CrashHook original = engine::set_crash_hook([&](const engine::CrashInfo&) { ++first_calls; });
    ASSERT_TRUE(original) << "a default hook is installed from the start";
    engine::CrashHook first = engine::set_crash_hook([](const engine::CrashInfo&) {});
    ASSERT_TRUE(first);
    // Calling the returned hook shows it is the counting one: the counter moves only if that same
    // function came back.
    first(engine::CrashInfo{"test", std::source_location::current()});
    EXPECT_EQ(first_calls, 1);
    // Restores the default hook for later tests in this process.
    engine::set_crash_hook(original);
}

}  // namespace
