#include "src/core/crash_log.hpp"

#include <sys/prctl.h>

#include <csignal>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/base/fatal.hpp"
#include "tests/core/config_folder.hpp"

namespace brickfire::crash {
namespace {

// The failing code runs in a forked child that shares this process's configuration folder.
class CrashLog : public ::testing::Test {
protected:
    CrashLog() { GTEST_FLAG_SET(death_test_style, "fast"); }
    ~CrashLog() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    size_t records(const std::string& log) const {
        size_t count = 0;
        for (size_t at = log.find("--- crash at unix "); at != std::string::npos;
             at = log.find("--- crash at unix ", at + 1)) {
            ++count;
        }
        return count;
    }

    testing::ConfigFolder config;
};

// Header, location, message, then at least one frame of the trace and the final line feed.
std::regex record_pattern(const std::string& thread, const std::string& location, const std::string& message) {
    return std::regex("--- crash at unix [1-9][0-9]* \\(thread " + thread + "\\)\n" + location + "\n" + message +
                      "\n([^\n]+\n)+");
}

constexpr unsigned fatal_line = __LINE__ + 1;
[[noreturn]] void lose_schedules() { engine::fatal("the world lost its schedules"); }

TEST_F(CrashLog, FatalAppendsOneRecordThenRunsThePreviousHook) {
    config.put("crash.log", "earlier record\n");
    EXPECT_DEATH(
        {
            prctl(PR_SET_NAME, "mainloop", 0, 0, 0);
            install_crash_log();
            lose_schedules();
        },
        "fatal: the world lost its schedules");
    const std::string log = config.text("crash.log");
    EXPECT_TRUE(log.starts_with("earlier record\n"));
    EXPECT_EQ(records(log), 1u);
    EXPECT_TRUE(std::regex_match(log.substr(15), record_pattern("mainloop", ".*crash_log_test\\.cpp:" +
                                                                                std::to_string(fatal_line) + ":[0-9]+",
                                                                "the world lost its schedules")))
        << log;
}

TEST_F(CrashLog, UncaughtExceptionOnAnotherThreadNamesThatThread) {
    EXPECT_DEATH(
        {
            install_crash_log();
            std::thread([] {
                prctl(PR_SET_NAME, "importer", 0, 0, 0);
                throw std::runtime_error("exporter vanished");
            }).join();
        },
        "exporter vanished");
    const std::string log = config.text("crash.log");
    EXPECT_EQ(records(log), 1u);
    EXPECT_TRUE(std::regex_match(log, record_pattern("importer", "\\?:0:0", "uncaught exception: exporter vanished")))
        << log;
}

TEST_F(CrashLog, FatalSignalsWriteARecordAndKeepTheirDefaultAction) {
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(config.temp.path() / "brickfire" / "crash.log");
        EXPECT_EXIT(
            {
                install_crash_log();
                std::raise(signal);
            },
            ::testing::KilledBySignal(signal), "");
        const std::string log = config.text("crash.log");
        EXPECT_EQ(records(log), 1u);
        EXPECT_NE(log.find("\n?:0:0\nfatal signal SIG"), std::string::npos) << log;
    }
}

TEST_F(CrashLog, RealInvalidAccessIsRecorded) {
    EXPECT_EXIT(
        {
            install_crash_log();
            volatile int* nowhere = nullptr;
            *nowhere = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(config.text("crash.log").find("fatal signal SIGSEGV"), std::string::npos);
}

TEST_F(CrashLog, UnwritableFolderDropsTheRecordAndStillReports) {
    const auto blocker = config.temp.put("blocker", "x");
    env::set("XDG_CONFIG_HOME", blocker.string());
    EXPECT_DEATH(
        {
            install_crash_log();
            engine::fatal("nowhere to write");
        },
        "fatal: nowhere to write");
}

}  // namespace
}  // namespace brickfire::crash
