/*
 * Checks how the exporter's folder is chosen, from turning a path absolute up to the one answer
 * the whole process shares. Most tests fill an ExporterSearch with folders under a temporary root
 * and pass it to find_exporter_dir, so they depend neither on the environment nor on the real
 * working folder. The last two tests do use those process-wide inputs and put back or remove what
 * they changed.
 */
#include "src/import/exporter_dir.hpp"

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "tests/import/temp_tree.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {
namespace {

// Without a working_dir there is nothing to put in front, so a relative path is expected to stay
// relative.
struct LexicalCase {
    std::string path;
    std::optional<std::string> working_dir;
    std::string expected;
};

void PrintTo(const LexicalCase& c, std::ostream* out) { *out << testing::escaped(c.path); }

class AbsoluteLexically : public ::testing::TestWithParam<LexicalCase> {};

TEST_P(AbsoluteLexically, KeepsParentStepsAndDropsNoise) {
    const LexicalCase& c = GetParam();
    std::optional<fs::path> cwd;
    if (c.working_dir) {
        cwd = fs::path(*c.working_dir);
    }
    EXPECT_EQ(absolute_lexically(c.path, cwd), c.expected);
}

// Parent steps stay, because if /home/u/game is a link, "game/.." is the parent of its target and
// not /home/u. Exactly two leading slashes are kept, since POSIX lets systems give them a meaning
// of their own, while three or more equal one. An absolute path ignores the working folder:
// "/abs//x/./y" becomes "/abs/x/y".
INSTANTIATE_TEST_SUITE_P(
    Cases, AbsoluteLexically,
    ::testing::Values(LexicalCase{"../exporter", "/home/u/game", "/home/u/game/../exporter"},
                      LexicalCase{"./a/./b", "/w", "/w/a/b"}, LexicalCase{"a//b///c", "/w/", "/w/a/b/c"},
                      LexicalCase{"a/b/", "/w", "/w/a/b/"}, LexicalCase{"/abs//x/./y", "/w", "/abs/x/y"},
                      LexicalCase{"//net/share", "/w", "//net/share"}, LexicalCase{"///three", "/w", "/three"},
                      LexicalCase{"/", std::nullopt, "/"}, LexicalCase{"rel/../x", std::nullopt, "rel/../x"},
                      LexicalCase{"/a/../b", std::nullopt, "/a/../b"}));

// Layout: <root>/app/brickfire (program), <root>/app/exporter, <root>/work/run (working folder),
// <root>/work/exporter (its "../exporter").
class ExporterSearchOrder : public testing::TempTree {
protected:
    // The data folder is filled in although no copy is asked for, so a test only has to switch on
    // per_user_copy to get one.
    ExporterSearch search() const {
        ExporterSearch s;
        s.program_dir = root_ / "app";
        s.working_dir = root_ / "work" / "run";
        s.user_data_home = root_ / "data";
        return s;
    }
    fs::path beside_program() const { return root_ / "app" / "exporter"; }
    // Path equality compares element by element and resolves nothing, so a result matches only if
    // it still contains the "..".
    fs::path beside_working_dir() const { return root_ / "work" / "run" / ".." / "exporter"; }
};

TEST_F(ExporterSearchOrder, TheFolderBesideTheProgramWinsOverTheWorkingFolders) {
    make_exporter("app/exporter");
    make_exporter("work/exporter");
    engine::log::Capture capture;
    EXPECT_EQ(find_exporter_dir(search()), beside_program());
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "exporter folder: " + beside_program().string()));
}

TEST_F(ExporterSearchOrder, WorkingFolderCandidateServesWhenNothingIsInstalledBesideTheProgram) {
    make_exporter("work/exporter");
    EXPECT_EQ(find_exporter_dir(search()), beside_working_dir());
    ExporterSearch unknown_program = search();
    unknown_program.program_dir.reset();
    // This exporter would win if it were considered, but with the program's folder unknown nothing
    // leads to it.
    make_exporter("app/exporter");
    EXPECT_EQ(find_exporter_dir(unknown_program), beside_working_dir());
}

TEST_F(ExporterSearchOrder, AFolderWithoutTheEntryScriptIsNoCandidate) {
    make_exporter("work/exporter");
    // A version stamp alone does not make the folder an exporter, so the search has to pass over
    // it.
    put("app/exporter/version.txt", "0.1.1");
    EXPECT_EQ(find_exporter_dir(search()), beside_working_dir());
}

TEST_F(ExporterSearchOrder, NoCandidateGivesTheAbsoluteParentExporterWithTheParentStepKept) {
    // No exporter exists anywhere here, yet a path comes back. A caller must not take the result
    // as proof that the folder is there.
    EXPECT_EQ(find_exporter_dir(search()), beside_working_dir());
    ExporterSearch no_cwd = search();
    no_cwd.working_dir.reset();
    EXPECT_EQ(find_exporter_dir(no_cwd), fs::path("../exporter"));
}

TEST_F(ExporterSearchOrder, OverrideIsUsedAsItIsButMadeAbsoluteAndNeverCopied) {
    make_exporter("app/exporter");
    ExporterSearch s = search();
    // With a copy requested and a good exporter beside the program, both would be chosen if the
    // override did not come first. Neither override folder exists, so it is not checked either.
    s.per_user_copy = true;
    s.override_dir = "mine/./exporter";
    EXPECT_EQ(find_exporter_dir(s), root_ / "work" / "run" / "mine" / "exporter");
    s.override_dir = (root_ / "elsewhere").string();
    EXPECT_EQ(find_exporter_dir(s), root_ / "elsewhere");
    EXPECT_FALSE(fs::exists(root_ / "data"));
}

TEST_F(ExporterSearchOrder, PerUserCopyReplacesTheFoundFolderWhenItCanBeMade) {
    make_exporter("app/exporter", "installed");
    ExporterSearch s = search();
    s.per_user_copy = true;
    const fs::path copy = root_ / "data" / "bkfr-rewrite" / "exporter";
    EXPECT_EQ(find_exporter_dir(s), copy);
    EXPECT_EQ(slurp(copy / "scripts" / "setup.py"), "installed");

    // Without a data folder no copy can be made, and the search falls back to the folder it found
    // instead of failing.
    s.user_data_home.reset();
    EXPECT_EQ(find_exporter_dir(s), beside_program());
}

TEST_F(ExporterSearchOrder, ProcessInputsComeFromTheEnvironmentStore) {
    // Presence is what counts for these two variables: while set they give an override and ask for
    // a copy, and once removed they do neither.
    env::set("BKFR_RE", "");
    env::set("APPIMAGE", "");
    env::set("XDG_DATA_HOME", (root_ / "xdg").string());
    const ExporterSearch s = exporter_search_from_process();
    EXPECT_EQ(s.override_dir, std::optional<std::string>(""));
    EXPECT_TRUE(s.per_user_copy);
    EXPECT_EQ(s.user_data_home, root_ / "xdg");
    EXPECT_EQ(s.working_dir, fs::current_path());
    ASSERT_TRUE(s.program_dir.has_value());
    // The program's folder is the one holding the running test binary, so this line depends on
    // that binary being called import_test.
    EXPECT_TRUE(fs::exists(*s.program_dir / "import_test"));

    env::remove("BKFR_RE");
    env::remove("APPIMAGE");
    EXPECT_FALSE(exporter_search_from_process().override_dir.has_value());
    EXPECT_FALSE(exporter_search_from_process().per_user_copy);
}

// The only test that asks for the process-wide folder: it is fixed at the first call.
TEST_F(ExporterSearchOrder, ProcessFolderIsComputedOnceAndKeepsItsMeaningWhenTheWorkingFolderChanges) {
    const fs::path start = fs::current_path();
    // Must happen before the first call of exporter_dir(), because the relative override is
    // resolved against the working folder of that moment.
    fs::current_path(root_);
    env::set("BKFR_RE", "relative/exporter");
    std::vector<std::thread> threads;
    // Sized in advance so that each thread writes only its own element; no lock is needed and
    // nothing is moved while they run.
    std::vector<fs::path> seen(4);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = exporter_dir(); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Asked from the system rather than built from root_, which may contain links that the
    // reported working folder has already resolved.
    const fs::path expected = fs::current_path() / "relative" / "exporter";
    // Both inputs are changed back before the checks, so the call below would give a different
    // folder if it computed its answer again.
    fs::current_path(start);
    env::remove("BKFR_RE");
    EXPECT_EQ(std::set<fs::path>(seen.begin(), seen.end()), std::set<fs::path>{expected});
    EXPECT_EQ(exporter_dir(), expected);
    // Equal addresses show that callers get a reference to one shared object and not a fresh path.
    EXPECT_EQ(&exporter_dir(), &exporter_dir());
}

}  // namespace
}  // namespace brickfire::setup
