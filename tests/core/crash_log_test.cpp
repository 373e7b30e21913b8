/*
 * Checks that a dying process leaves a readable record in crash.log and still ends as it would
 * have without the crash log. The tests fork a child through a death-test macro; the child
 * installs the crash log and then fails, and the parent reads the log from the shared folder.
 * Order matters in the child: an earlier handler goes in before install_crash_log, because that is
 * the one the crash log hands over to.
 */
#include "src/core/crash_log.hpp"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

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
    // The threadsafe style would rerun the test in a new process with a fixture of its own; fast
    // forks on the spot, so parent and child share one folder.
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
    // The arguments go in as regex source, so callers escape special characters, such as the
    // question mark in ?:0:0. The last group takes one or more non-empty lines, each closed by a
    // line feed, so a blank line or a cut-off end fails the match.
    return std::regex("--- crash at unix [1-9][0-9]* \\(thread " + thread + "\\)\n" + location + "\n" + message +
                      "\n([^\n]+\n)+");
}

// The record must name the line that calls fatal, so lose_schedules has to stay directly below
// this line, with nothing in between.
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
    // The first 15 characters are the earlier line with its line feed; the rest must be exactly
    // one record.
    EXPECT_TRUE(std::regex_match(
        log.substr(15), record_pattern("mainloop", ".*crash_log_test\\.cpp:" + std::to_string(fatal_line) + ":[0-9]+",
                                       "the world lost its schedules")))
        << log;
}

TEST_F(CrashLog, UncaughtExceptionOnAnotherThreadNamesThatThread) {
    EXPECT_DEATH(
        {
            install_crash_log();
            std::thread([] {
                // PR_SET_NAME renames the calling thread, so the call has to be made inside the
                // new thread.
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

// A handler installed before the crash log: it must still run after the record is written.
void earlier_handler(int signal) {
    const char text[] = "earlier handler ran\n";
    // write and _exit may be called from a signal handler, unlike stdio and exit. The - 1 leaves
    // out the closing null byte.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(100 + signal);
}

void install_before_crash_log(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

TEST_F(CrashLog, FatalSignalsWriteARecordThenRunTheEarlierAction) {
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        SCOPED_TRACE(signal);
        // The count below expects two records, one from each child, so the log of the previous
        // signal must go first. Removing a file that isn't there is no error.
        std::filesystem::remove(config.temp.path() / "brickfire" / "crash.log");
        // The platform's default action (a sanitizer build installs its own otherwise).
        EXPECT_EXIT(
            {
                install_before_crash_log(signal, SIG_DFL);
                install_crash_log();
                std::raise(signal);
            },
            ::testing::KilledBySignal(signal), "");
        // A handler of the program's own.
        EXPECT_EXIT(
            {
                install_before_crash_log(signal, earlier_handler);
                install_crash_log();
                std::raise(signal);
            },
            ::testing::ExitedWithCode(100 + signal), "earlier handler ran");
        const std::string log = config.text("crash.log");
        EXPECT_EQ(records(log), 2u);
        EXPECT_NE(log.find("\n?:0:0\nfatal signal SIG"), std::string::npos) << log;
    }
}

TEST_F(CrashLog, RealInvalidAccessIsRecorded) {
    EXPECT_EXIT(
        {
            install_before_crash_log(SIGSEGV, SIG_DFL);
            install_crash_log();
            // A page that may not be touched: the store faults in the hardware.
            void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            *static_cast<volatile int*>(page) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(config.text("crash.log").find("fatal signal SIGSEGV"), std::string::npos);
}

TEST_F(CrashLog, UnwritableFolderDropsTheRecordAndStillReports) {
    const auto blocker = config.temp.put("blocker", "x");
    // A regular file now stands where a folder is needed, so no log can be created beneath it.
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
