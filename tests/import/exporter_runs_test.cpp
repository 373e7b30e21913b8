/*
 * Runs the game search and the import against a fake interpreter, a shell script placed in the
 * exporter's own python folder. Each test writes what the script prints and how it exits, starts
 * the work and waits for the shared status to reach the expected end. Scripts can also record
 * their arguments, surroundings and process group in files, which the tests read back. The group
 * id lets the stop tests check that helper processes die too.
 */
#include "src/import/exporter_runs.hpp"

#include <csignal>

#include "engine/base/log.hpp"
#include "fake_exporter.hpp"
#include "src/import/python.hpp"

namespace brickfire::setup::testing {
namespace {

using import_status::Finished;
using import_status::Found;
using import_status::Importing;
using import_status::NoPython;
using import_status::NotFound;

// Records the fake's arguments (one per line), working folder and encoding variable.
constexpr std::string_view record_invocation =
    "printf '%s\\n' \"$@\" > \"$RECORD/args\"\n"
    "pwd > \"$RECORD/cwd\"\n"
    "echo \"$PYTHONIOENCODING\" > \"$RECORD/encoding\"\n"
    "readlink /proc/$$/fd/0 > \"$RECORD/stdin\"\n";

// Writes the fake's process group id to "pgid".
constexpr std::string_view record_group = "read -r _ _ _ _ group _ < /proc/$$/stat; echo $group > \"$RECORD/pgid\"\n";

using ExporterSearch = FakeExporterTest;

TEST_F(ExporterSearch, RunsTheExporterInItsFolderAndTakesTheFolderItPrints) {
    // Prints a remark, the folder with a space on either side, an empty line and a line of two
    // spaces, so both the choice of the line and the trimming are put to the test.
    write_python(std::string(record_invocation) + "printf 'looking in %s\\n %s \\n\\n  \\n' /opt '" + game_.string() +
                 "'\n");
    SetupShared shared;
    start_game_search(shared, std::nullopt);
    const Found found = wait_for<Found>(shared);
    EXPECT_EQ(found.game_folder, game_) << "the last line that is not blank, trimmed";
    EXPECT_EQ(recorded("args"), "--find\n");
    EXPECT_EQ(recorded("cwd"), exporter_.string() + "\n");
    EXPECT_EQ(recorded("encoding"), "utf-8\n");
    // With /dev/null as its input, an exporter that asks a question reads end of file instead of
    // waiting for an answer.
    EXPECT_EQ(recorded("stdin"), "/dev/null\n");
}

TEST_F(ExporterSearch, PassesTheSearchedFolderAbsoluteSoItNeverReadsAsAnOption) {
    write_python(std::string(record_invocation) + "exit 1\n");
    SetupShared shared;
    // A relative name that looks like an option. The exporter runs in its own folder, so passed on
    // unchanged the name would also be looked up in the wrong place.
    start_game_search(shared, std::filesystem::path("-x"));
    const NotFound missing = wait_for<NotFound>(shared);
    const std::string absolute = std::filesystem::current_path().string() + "/-x";
    EXPECT_EQ(recorded("args"), "--find\n" + absolute + "\n");
    EXPECT_EQ(missing.detail, absolute + " is not a Brickfire install.");
}

// GAME in part stands for the game folder, whose path is known only once the fixture exists.
// with_folder tells whether the search is given that folder or has to look by itself.
struct SearchCase {
    const char* name;
    std::string part;  // the fake's search
    bool with_folder;
    bool found;
    friend void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }
};

class ExporterSearchOutcome : public FakeExporterTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(ExporterSearchOutcome, FindsOnlyAnExistingAbsoluteFolderPrintedBySuccess) {
    const SearchCase& c = GetParam();
    std::string part = c.part;
    // Starts over from the front after each replacement, so it ends only as long as the game
    // folder's own path does not contain "GAME".
    for (size_t at = part.find("GAME"); at != std::string::npos; at = part.find("GAME")) {
        part.replace(at, 4, game_.string());
    }
    write_python(part);
    SetupShared shared;
    start_game_search(shared, c.with_folder ? std::optional(game_) : std::nullopt);
    // Accepts either outcome, so a wrong one shows up in the comparison below instead of as a wait
    // that runs out.
    const ImportStatus status = wait_for_status(shared, [](const ImportStatus& s) {
        return std::holds_alternative<Found>(s) || std::holds_alternative<NotFound>(s);
    });
    if (c.found) {
        EXPECT_EQ(status, ImportStatus(Found{game_}));
    } else {
        // Only a folder the user named can be called wrong; a search without one ends with no
        // detail.
        const std::string detail = c.with_folder ? game_.string() + " is not a Brickfire install." : "";
        EXPECT_EQ(status, ImportStatus(NotFound{detail}));
    }
}

// The folder arrives as $2, after "--find". A good folder does not help when the exit status is 1
// or 2, and a printed path does not help when it is relative, does not exist or is a file such as
// /etc/hostname.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExporterSearchOutcome,
    ::testing::Values(SearchCase{"found", "echo 'GAME'\n", false, true},
                      SearchCase{"found_in_the_given_folder", "[ \"$2\" = 'GAME' ] && echo \"$2\"\n", true, true},
                      SearchCase{"only_white_space", "printf ' \\n\\t\\n'\n", false, false},
                      SearchCase{"failed_status", "echo 'GAME'; exit 1\n", false, false},
                      SearchCase{"failed_status_with_folder", "echo 'GAME'; exit 2\n", true, false},
                      SearchCase{"relative_folder", "echo 'game'\n", false, false},
                      SearchCase{"missing_folder", "echo 'GAME/nowhere'\n", false, false},
                      SearchCase{"a_file_not_a_folder", "echo /etc/hostname\n", false, false},
                      SearchCase{"killed", "kill -9 $$\n", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExporterSearch, WithoutAWorkingPythonEndsInNoPython) {
    // The fake answers like Python 2, and the search path holds no other interpreter.
    write_file(exporter_ / "python" / "bin" / "python3", "#!/bin/sh\necho 'Python 2.7.18' >&2\n", true);
    // Put back only after both lookups have ended, because the search runs in the background and
    // may read PATH until then.
    const std::optional<std::string> path = env::get("PATH");
    env::set("PATH", record_.string());
    SetupShared shared;
    start_game_search(shared, std::nullopt);
    wait_for<NoPython>(shared);
    EXPECT_FALSE(find_python(shared));
    env::set("PATH", path.value_or(""));
}

TEST_F(ExporterSearch, TheFakeInterpreterIsFoundFirstAndAcceptedByItsVersion) {
    write_python("");
    SetupShared shared;
    const std::optional<PythonCommand> python = find_python(shared);
    ASSERT_TRUE(python);
    // The expected path lies inside the exporter's folder, so that interpreter is preferred to one
    // on PATH.
    EXPECT_EQ(*python, PythonCommand{(exporter_ / "python" / "bin" / "python3").string()});
}

using ExporterImport = FakeExporterTest;

TEST_F(ExporterImport, ClassifiesEveryLineAndFinishesWithTheLastDoneLine) {
    // Covers a CRLF ending, white space around an "unsure" line, a line that means nothing and an
    // early "done: first" that the later one must replace. The warning goes to the error output
    // and must not count against a run that exits with 0.
    write_python(std::string(record_invocation) +
                 "printf '[setup] checking\\n[1/3] maps\\r\\n  unsure: weapons.json  \\ndone: first\\n'\n"
                 "printf '[2/3] weapons\\nFAILED: no icons\\nadjusted: bots\\nunreadable: skins\\n'\n"
                 "printf 'noise\\n[3/3] bots\\ndone: imported 12 maps\\n'\n"
                 "echo 'a warning' >&2\n");
    SetupShared shared;
    start_import(shared, game_);
    const Finished finished = wait_for<Finished>(shared);
    // Success follows the exit status: a failed step and three problems are reported, yet the
    // import still counts as successful.
    EXPECT_EQ(finished, (Finished{"done: imported 12 maps", true}));
    EXPECT_EQ(recorded("args"), "--game\n" + game_.string() + "\n");
    EXPECT_EQ(recorded("cwd"), exporter_.string() + "\n");
    EXPECT_EQ(recorded("stdin"), "/dev/null\n");
    const SetupState state = read_setup_state(shared);
    // "no icons" is only the text of the FAILED line; the step running at that moment was 2 of 3,
    // "weapons".
    EXPECT_EQ(state.failed_steps, std::vector<std::string>{"weapons"});
    EXPECT_EQ(state.problems, (std::vector<std::string>{"Might show a few wrong values: weapons.json",
                                                        "Read anyway, adjusted to this game version: bots",
                                                        "Not readable in this game version: skins"}));
}

struct FailureCase {
    const char* name;
    std::string part;
    std::string message;
    friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class ExporterImportFailure : public FakeExporterTest, public ::testing::WithParamInterface<FailureCase> {};

// The explanation is the last error line that is not blank, else the last done line, else nothing.
TEST_P(ExporterImportFailure, FinishesUnsuccessfulWithTheBestExplanation) {
    write_python(GetParam().part);
    SetupShared shared;
    start_import(shared, game_);
    EXPECT_EQ(wait_for<Finished>(shared), (Finished{GetParam().message, false}));
}

// In the first case the error output ends with an empty line and a line of one space. Both are
// skipped, and "  KeyError: x  " comes out trimmed, ahead of the "done: half" that was also
// printed. Death by a signal counts as failure and is explained the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExporterImportFailure,
    ::testing::Values(
        FailureCase{
            "last_error_line_trimmed",
            "echo 'done: half'; echo 'Traceback' >&2; echo '  KeyError: x  ' >&2; printf '\\n \\n' >&2; exit 1\n",
            "KeyError: x"},
        FailureCase{"silent_error_output_gives_the_done_line", "echo 'done: half'; exit 3\n", "done: half"},
        FailureCase{"silent_without_done_line", "exit 1\n", ""},
        FailureCase{"killed_by_a_signal", "echo 'stopped here' >&2; kill -9 $$\n", "stopped here"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExporterImport, ReadsOnPastOutputThatIsNotUtf8) {
    // One odd byte used to end the reading; the exporter then died writing to a closed pipe.
    write_python(
        "printf '[1/2] caf\\351\\n\\377\\376\\n'\n"
        "i=0; while [ $i -lt 2000 ]; do echo \"filler line $i\"; i=$((i+1)); done\n"
        "printf '[2/2] bots\\n\\377' >&2\n"
        "echo 'done: all read'\n");
    SetupShared shared;
    start_import(shared, game_);
    EXPECT_EQ(wait_for<Finished>(shared), (Finished{"done: all read", true}));
}

TEST_F(ExporterImport, AProgramThatCannotStartFinishesWithTheSystemsReason) {
    // The interpreter answers the probe, then removes itself before the import can start it.
    write_file(exporter_ / "python" / "bin" / "python3",
               "#!/bin/sh\n[ \"$1\" = --version ] && echo 'Python 3.11.2' && /bin/rm \"$0\"\n", true);
    const std::optional<std::string> path = env::get("PATH");
    env::set("PATH", record_.string());
    SetupShared shared;
    start_import(shared, game_);
    // The probe succeeded, so this is not NoPython: the import itself fails to start, and the
    // system's text for a missing file becomes the message.
    EXPECT_EQ(wait_for<Finished>(shared), (Finished{"could not start Python: No such file or directory", false}));
    env::set("PATH", path.value_or(""));
}

TEST_F(ExporterImport, StartResetsTheStepsAndProblemsOfTheLastImport) {
    // Leaves one failed step, "maps", and one problem behind for the second start to clear.
    write_python("echo '[1/1] maps'; echo 'FAILED'; echo 'unsure: x'\n");
    SetupShared shared;
    start_import(shared, game_);
    wait_for<Finished>(shared);
    ASSERT_EQ(read_setup_state(shared).problems.size(), 1u);
    // Prints nothing and keeps running, so the status cannot move past "starting" while it is
    // being read.
    write_python("sleep 30\n");
    start_import(shared, game_);
    // Read without waiting, so the reset must be finished before start_import returns.
    const SetupState state = read_setup_state(shared);
    EXPECT_EQ(state.status, ImportStatus(Importing{"starting", 0, 0}));
    EXPECT_TRUE(state.failed_steps.empty());
    EXPECT_TRUE(state.problems.empty());
    // Ends the sleeping script, which would otherwise run on for up to 30 seconds.
    kill_exporter(shared);
}

// An exporter with a helper process of its own, both of which would run for a long time.
constexpr std::string_view long_import = "sleep 300 &\necho '[1/4] maps'\nsleep 300\n";

TEST_F(ExporterImport, KillExporterStopsTheWholeGroupAndTheImportFinishes) {
    // The group id is written before the long sleep begins; after it, it would come too late for
    // the test.
    write_python(std::string(record_group) + std::string(long_import));
    SetupShared shared;
    start_import(shared, game_);
    wait_for<Importing>(shared);
    // The script starts its helper before it prints this line, so from here on both processes
    // exist and the kill has two to stop.
    wait_for_status(shared, [](const ImportStatus& s) { return s == ImportStatus(Importing{"maps", 1, 4}); });
    const pid_t group = recorded_group();
    ASSERT_GT(group, 1);
    {
        // Held only for this one read, so the mutex is free again when the stop begins.
        std::lock_guard lock(shared.state->mutex);
        EXPECT_EQ(shared.state->state.exporter_pid, group) << "the recorded id leads the group";
    }
    kill_exporter(shared);
    // The helper would sleep for 300 seconds, so the group is gone this soon only if the signal
    // reached it as well as the script.
    EXPECT_TRUE(eventually([&] { return !group_alive(group); }, std::chrono::seconds(1)));
    EXPECT_FALSE(wait_for<Finished>(shared).success);
    std::lock_guard lock(shared.state->mutex);
    // Once the process has ended its id may be given to another one, so keeping it could make a
    // later stop hit a stranger.
    EXPECT_FALSE(shared.state->state.exporter_pid);
}

TEST_F(ExporterImport, AStoppedStateStopsWhatItStartsLater) {
    write_python(std::string(record_group) + std::string(long_import));
    SetupShared shared;
    // Nothing runs yet, so the stop has to be remembered in the state and apply to the start that
    // follows.
    kill_exporter(shared);
    start_import(shared, game_);
    // Not even an interpreter probe runs.
    EXPECT_EQ(wait_for<NoPython>(shared), NoPython{});
    // After this no worker is left that could still write the file, so its absence below is final
    // and not a matter of timing.
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_EQ(recorded("pgid"), "<missing>");
}

TEST_F(ExporterSearch, KillExporterStopsARunningSearchToo) {
    write_python(std::string(record_group) + "sleep 300\n");
    SetupShared shared;
    start_game_search(shared, game_);
    // The search prints no progress to wait for, so the recorded id is the sign that the script is
    // running.
    const pid_t group = recorded_group();
    ASSERT_GT(group, 1);
    kill_exporter(shared);
    EXPECT_TRUE(eventually([&] { return !group_alive(group); }, std::chrono::seconds(1)));
    // A stopped search ends like one that failed, with the usual text about the given folder and
    // no status of its own.
    EXPECT_EQ(wait_for<NotFound>(shared).detail, game_.string() + " is not a Brickfire install.");
}

}  // namespace
}  // namespace brickfire::setup::testing
