/*
 * Runs real shell commands through the child process functions and checks what the programs see
 * and how they end. The usual path is run(): start_child, then both output pipes read to their
 * end, then wait_for_exit, then reap_child for the verdict. The pid handed out belongs to a keeper
 * process, and the program runs under it in the keeper's group, so stop_child_group can end the
 * program together with its helpers. Failed starts and the search for programs on a path are
 * checked without running anything to its end.
 */
#include "src/import/child_process.hpp"

#include <unistd.h>

#include <string>
#include <vector>

#include "fake_exporter.hpp"
#include "src/import/exporter_lines.hpp"

namespace brickfire::setup::testing {
namespace {

struct Finished {
    bool success = false;
    std::vector<std::string> output;
    std::vector<std::string> errors;
};

// Runs `command` to its end, reading both outputs.
Finished run(const ChildCommand& command) {
    auto child = start_child(command);
    EXPECT_TRUE(child) << child.error();
    if (!child) {
        return {};
    }
    Finished finished;
    // Both pipes are drained together and before the wait. A child that fills a pipe blocks until
    // someone reads it, so waiting first, or finishing one pipe before the other, could hang.
    read_lines_of_both(
        child->output.get(), [&](std::string_view line) { finished.output.emplace_back(line); }, child->errors.get(),
        [&](std::string_view line) { finished.errors.emplace_back(line); });
    // Waiting does not collect the child; reap_child does that afterwards and tells whether it
    // succeeded.
    EXPECT_TRUE(wait_for_exit(child->pid));
    finished.success = reap_child(child->pid);
    return finished;
}

ChildCommand shell(std::string script, std::vector<std::string> more = {}) {
    // After -c and the script, the shell takes the next argument as $0. The fixed "sh" fills that
    // place, so the first entry of `more` becomes $1; otherwise it would be missing from "$@".
    ChildCommand command{"/bin/sh", {"-c", std::move(script), "sh"}, std::nullopt, {"PATH=/usr/bin:/bin"}};
    command.arguments.insert(command.arguments.end(), more.begin(), more.end());
    return command;
}

TEST(ChildProcess, PassesArgumentsExactlyWithNoShellInBetween) {
    const std::vector<std::string> arguments = {"two words", "'quoted'", "$HOME", "-x", "; rm -rf /", ""};
    // The brackets make the empty last argument visible as [].
    const Finished finished = run(shell("for a in \"$@\"; do echo \"[$a]\"; done", arguments));
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(finished.output,
              (std::vector<std::string>{"[two words]", "['quoted']", "[$HOME]", "[-x]", "[; rm -rf /]", "[]"}));
}

TEST(ChildProcess, RunsInItsFolderWithExactlyItsEnvironmentAndNoInput) {
    const engine::testing::TempFolder temporary;
    const fs::path& folder = temporary.path();
    ChildCommand command = shell("pwd; env | sort; cat; readlink /proc/$$/fd/0");
    command.working_dir = folder;
    // Only the first = separates name from value, so ODD holds "a b=c". PWD is not passed in; the
    // shell adds it.
    command.environment.push_back("ODD=a b=c");
    const Finished finished = run(command);
    EXPECT_TRUE(finished.success);
    // `cat` reads standard input to its end at once: it is /dev/null.
    EXPECT_EQ(finished.output, (std::vector<std::string>{folder.string(), "ODD=a b=c", "PATH=/usr/bin:/bin",
                                                         "PWD=" + folder.string(), "/dev/null"}));
}

TEST(ChildProcess, LeadsAProcessGroupOfItsOwnUnderAKeeper) {
    // In a process's stat line the fourth field is the parent and the fifth the process group, so
    // the three fields before them are skipped.
    auto child = start_child(shell("read -r _ _ _ parent group _ < /proc/$$/stat; echo $parent $group"));
    ASSERT_TRUE(child) << child.error();
    std::vector<std::string> lines;
    read_lines_of_both(
        child->output.get(), [&](std::string_view line) { lines.emplace_back(line); }, child->errors.get(),
        [](std::string_view) {});
    ASSERT_TRUE(wait_for_exit(child->pid));
    EXPECT_TRUE(reap_child(child->pid));
    const std::string keeper = std::to_string(child->pid);
    EXPECT_EQ(lines, std::vector<std::string>{keeper + " " + keeper})
        << "the program runs under the keeper, in its group";
    // If the keeper shared the test's own group, stopping that group would hit the test as well.
    EXPECT_NE(::getpgid(0), child->pid);
}

struct StatusCase {
    const char* name;
    std::string script;
    bool success;
    friend void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }
};

class ChildProcessStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ChildProcessStatus, SucceedsOnlyOnANormalExitWithStatusZero) {
    EXPECT_EQ(run(shell(GetParam().script)).success, GetParam().success);
}

// In the last three cases the shell sends itself a signal, so it never reaches a normal exit, and
// that must count as failure too.
INSTANTIATE_TEST_SUITE_P(Cases, ChildProcessStatus,
                         ::testing::Values(StatusCase{"zero", "exit 0", true}, StatusCase{"one", "exit 1", false},
                                           StatusCase{"high", "exit 255", false},
                                           StatusCase{"terminated", "kill -TERM $$", false},
                                           StatusCase{"killed", "kill -KILL $$", false},
                                           StatusCase{"crashed", "kill -SEGV $$", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, AProgramThatCannotRunFailsWithTheSystemsReason) {
    const engine::testing::TempFolder temporary;
    const fs::path& folder = temporary.path();
    write_file(folder / "plain.txt", "not a program");
    // A missing program and a missing working folder give the same text. The error comes from
    // start_child itself, so there is no pid to wait for or reap.
    const struct {
        ChildCommand command;
        std::string reason;
    } cases[] = {
        {{"no-such-program-anywhere", {}, std::nullopt, {"PATH=/usr/bin:/bin"}}, "No such file or directory"},
        {{(folder / "missing").string(), {}, std::nullopt, {}}, "No such file or directory"},
        {{(folder / "plain.txt").string(), {}, std::nullopt, {}}, "Permission denied"},
        {{"/bin/true", {}, folder / "missing", {}}, "No such file or directory"},
    };
    for (const auto& c : cases) {
        auto child = start_child(c.command);
        ASSERT_FALSE(child) << c.command.program;
        EXPECT_EQ(child.error(), c.reason) << c.command.program;
    }
}

TEST(ChildProcess, FindsProgramsOnTheSearchPathLikeTheShell) {
    const engine::testing::TempFolder temporary;
    const fs::path& folder = temporary.path();
    write_file(folder / "a" / "tool", "#!/bin/sh\n", true);
    write_file(folder / "b" / "tool", "#!/bin/sh\n", true);
    write_file(folder / "b" / "data", "not executable");
    fs::create_directories(folder / "c" / "dir");
    // Entries are tried in order: c has no tool, the empty entry gives nothing, and b is reached
    // before a. The file data has no execute permission and dir is a folder, so neither counts as
    // a program.
    const std::string path = (folder / "c").string() + "::" + (folder / "b").string() + ":" + (folder / "a").string();
    EXPECT_EQ(find_program("tool", path), (folder / "b" / "tool").string());
    EXPECT_EQ(find_program("data", path), std::nullopt);
    EXPECT_EQ(find_program("dir", path), std::nullopt);
    EXPECT_EQ(find_program("sub/tool", path), "sub/tool") << "a name with a slash is a path";
    EXPECT_EQ(find_program("", path), std::nullopt);
}

TEST(ChildProcess, StoppingTheGroupEndsTheProgramAndEverythingItStarted) {
    const engine::testing::TempFolder record;
    const std::string pid_file = (record.path() / "helper").string();
    // The helper's pid is written before "ready" is printed, so the file is complete once that
    // line has been read. The final wait keeps the shell alive until it is stopped.
    auto child = start_child(shell("sleep 300 & echo $! > '" + pid_file + "'; echo ready; wait"));
    ASSERT_TRUE(child) << child.error();
    std::string first;
    LineSplitter splitter([&](std::string_view line) { first = line; });
    char byte = 0;
    // Reads byte by byte and stops at the first line. Reading to the end would last as long as the
    // sleep, which holds the pipe open.
    while (first.empty() && ::read(child->output.get(), &byte, 1) == 1) {
        splitter.feed(std::string_view(&byte, 1));
    }
    ASSERT_EQ(first, "ready");
    stop_child_group(child->pid);
    ASSERT_TRUE(wait_for_exit(child->pid));
    EXPECT_FALSE(reap_child(child->pid));
    const pid_t helper = std::atoi(read_file(pid_file).c_str());
    // A killed helper stays in the process table until its new parent reaps it, so the group is
    // polled for up to a second instead of being checked once.
    EXPECT_TRUE(eventually([&] { return !group_alive(child->pid); }, std::chrono::seconds(1))) << "helper " << helper;
}

}  // namespace
}  // namespace brickfire::setup::testing
