/*
 * Exercises tree copying, tree removal, the lookup of the user's data folder and the per-user
 * exporter install on real files under a temporary root. The copy and removal tests build a small
 * tree, make one call and then look at names, modes and links on disk. The install tests share a
 * fixture with a source exporter and, where a test asks for it, an outdated copy of it. They call
 * install() and check which files were replaced, which were kept, what the version stamp says and
 * whether helper folders stayed behind.
 */
#include "src/import/exporter_copy.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "tests/import/temp_tree.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {
namespace {

using CopyDirRecursive = testing::TempTree;

TEST_F(CopyDirRecursive, CopiesTreesFilesWithTheirModesAndLinksAsLinks) {
    put("src/scripts/setup.py", "print()");
    put("src/python/bin/python3", "#!/bin/sh\n");
    // 0750 is not a mode a plain new file gets under the usual umask, so finding it on the copy
    // shows that the mode was carried over.
    fs::permissions(root_ / "src/python/bin/python3", fs::perms(0750));
    fs::create_directories(root_ / "src/empty");
    // A relative target is resolved from the link's own folder, so the same text leads to
    // python/bin/python3 in the source and in the copy.
    fs::create_symlink("bin/python3", root_ / "src/python/current");
    // Nothing exists at this target, so a copy that followed links would have nothing to read here
    // and could not succeed.
    fs::create_symlink("/nowhere/at/all", root_ / "src/dangling");

    // Neither "deep" nor "deep/new" exists yet, so the copy has to create the missing parents as
    // well.
    ASSERT_TRUE(copy_dir_recursive(root_ / "src", root_ / "deep/new/dst").ok());
    const fs::path dst = root_ / "deep/new/dst";
    EXPECT_EQ(slurp(dst / "scripts/setup.py"), "print()");
    EXPECT_EQ(fs::status(dst / "python/bin/python3").permissions(), fs::perms(0750));
    EXPECT_TRUE(fs::is_directory(dst / "empty"));
    EXPECT_TRUE(fs::is_symlink(dst / "python/current"));
    EXPECT_EQ(fs::read_symlink(dst / "python/current"), "bin/python3");
    EXPECT_EQ(fs::read_symlink(dst / "dangling"), "/nowhere/at/all");
}

TEST_F(CopyDirRecursive, RefusesSpecialFilesAndMissingSourcesNamingThePath) {
    put("src/a.txt", "a");
    // Opening a pipe for reading blocks until a writer appears, so a copy that tried to read it
    // would hang instead of returning an error.
    ASSERT_EQ(::mkfifo((root_ / "src/pipe").c_str(), 0600), 0);
    const engine::Status piped = copy_dir_recursive(root_ / "src", root_ / "dst");
    ASSERT_FALSE(piped.ok());
    EXPECT_NE(piped.error().find((root_ / "src/pipe").string()), std::string::npos) << piped.error();

    const engine::Status missing = copy_dir_recursive(root_ / "absent", root_ / "dst2");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("absent"), std::string::npos) << missing.error();
}

using RemoveTree = testing::TempTree;

TEST_F(RemoveTree, RemovesLinksWithoutEnteringWhatTheyPointAt) {
    put("outside/keep.txt", "precious");
    put("tree/sub/file.txt", "x");
    // Both links lead to the same outside folder: one is met while walking the tree, the other is
    // itself the path to remove.
    fs::create_directory_symlink(root_ / "outside", root_ / "tree/sub/link");
    fs::create_directory_symlink(root_ / "outside", root_ / "top-link");

    ASSERT_TRUE(remove_tree(root_ / "tree").ok());
    // With a trailing slash the system resolves the link and means the folder behind it. The
    // removal must still take away only the link, or keep.txt would be lost.
    ASSERT_TRUE(remove_tree(root_ / "top-link/").ok());
    // symlink_status looks at the name itself. A plain exists() follows links, so it would
    // describe the target and not whether the link is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "tree")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "top-link")));
    EXPECT_EQ(slurp(root_ / "outside/keep.txt"), "precious");
    // A path that does not exist counts as removed, so callers need no check of their own
    // beforehand.
    EXPECT_TRUE(remove_tree(root_ / "never-was").ok());
}

// For the two inputs nullopt means the variable is not set, which differs from a set but empty
// one. For the expected value it means that no folder is found.
struct DataHomeCase {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<std::string> expected;
};

void PrintTo(const DataHomeCase& c, std::ostream* out) { *out << c.name; }

class UserDataHome : public ::testing::TestWithParam<DataHomeCase> {};

TEST_P(UserDataHome, SkipsValuesThatWouldDependOnTheWorkingFolder) {
    const DataHomeCase& c = GetParam();
    // Each case sets or removes both variables, so nothing from the case before it or from the
    // calling shell can decide the result.
    c.xdg ? env::set("XDG_DATA_HOME", *c.xdg) : env::remove("XDG_DATA_HOME");
    c.home ? env::set("HOME", *c.home) : env::remove("HOME");
    const auto found = user_data_home();
    // Compared as text, because path equality goes by elements and would accept "/x//data" for
    // "/x/data".
    EXPECT_EQ(found ? std::optional<std::string>(found->string()) : std::nullopt, c.expected);
}

// A usable XDG value wins, as "/x/data" does. The relative "data" is passed over and HOME gives
// "/home/u/.local/share". A relative HOME such as "u" is no substitute either, so that case ends
// without a folder.
INSTANTIATE_TEST_SUITE_P(Cases, UserDataHome,
                         ::testing::Values(DataHomeCase{"Xdg", "/x/data", "/home/u", "/x/data"},
                                           DataHomeCase{"EmptyXdg", "", "/home/u", "/home/u/.local/share"},
                                           DataHomeCase{"RelativeXdg", "data", "/home/u", "/home/u/.local/share"},
                                           DataHomeCase{"HomeOnly", std::nullopt, "/home/u", "/home/u/.local/share"},
                                           DataHomeCase{"RelativeHome", std::nullopt, "u", std::nullopt},
                                           DataHomeCase{"Neither", std::nullopt, std::nullopt, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

// Source exporter in <root>/installed, per-user data in <root>/data.
class InstallExporter : public testing::TempTree {
protected:
    // The base class goes first, before anything is placed under root_.
    void SetUp() override {
        TempTree::SetUp();
        source_ = make_exporter("installed", "new");
        // The old copy has no lib folder, so this file shows whether a refresh also brings in
        // entries that are new.
        put("installed/lib/helper.py", "new helper");
        data_home_ = root_ / "data";
        copy_ = data_home_ / "bkfr-rewrite" / "exporter";
    }

    // An earlier, outdated copy holding the user's imports and a file the new release dropped.
    void put_old_copy(std::string_view version) {
        // scripts is also in the source and gets replaced as a whole, which is how obsolete.py
        // disappears. notes.txt has no counterpart in the source, and private holds the user's
        // imports, so both must survive.
        put("data/bkfr-rewrite/exporter/scripts/setup.py", "old");
        put("data/bkfr-rewrite/exporter/scripts/obsolete.py", "old");
        put("data/bkfr-rewrite/exporter/private/export/maps/a/map.gltf", "imported");
        put("data/bkfr-rewrite/exporter/private/game_path.txt", "/games/g");
        put("data/bkfr-rewrite/exporter/notes.txt", "user notes");
        put("data/bkfr-rewrite/exporter/version.txt", version);
    }

    // Names in the copy's parent folder: no staging or trash folder may stay behind.
    std::vector<std::string> siblings() const {
        std::vector<std::string> names;
        // The iterator throws if the parent folder does not exist, so call this only once a copy
        // or its leftovers are there.
        for (const auto& entry : fs::directory_iterator(copy_.parent_path())) {
            names.push_back(entry.path().filename().string());
        }
        // Directory order is unspecified; sorting makes the result comparable with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::optional<fs::path> install() { return install_exporter(source_, data_home_); }

    fs::path source_;
    fs::path data_home_;
    fs::path copy_;
};

TEST_F(InstallExporter, FirstRunCopiesEverythingAndStampsTheVersionExactly) {
    engine::log::Capture capture;
    EXPECT_EQ(install(), copy_);
    EXPECT_EQ(slurp(copy_ / "scripts/setup.py"), "new");
    EXPECT_EQ(slurp(copy_ / "lib/helper.py"), "new helper");
    // The whole file is compared. A stamp written with a line break would itself count as
    // outdated, as the next test shows, and each start would copy again.
    EXPECT_EQ(slurp(copy_ / "version.txt"), "0.1.1");
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "copying the exporter to " + copy_.string()));
    EXPECT_EQ(siblings(), std::vector<std::string>{"exporter"});
}

TEST_F(InstallExporter, CurrentCopyIsUsedWithoutCopyingAndAnyOtherStampIsOutdated) {
    put_old_copy("0.1.1");
    engine::log::Capture capture;
    EXPECT_EQ(install(), copy_);
    // The source holds "new" here, so the remaining "old" proves that no file was copied.
    EXPECT_EQ(slurp(copy_ / "scripts/setup.py"), "old");
    EXPECT_FALSE(capture.contains(engine::log::Level::info, "copying the exporter"));

    for (std::string_view stamp : {"0.1.1\n", "0.1.0", ""}) {
        // The pass before has already refreshed the copy, so the old files are put back; otherwise
        // "new" would be found even if this stamp were ignored.
        put_old_copy(stamp);
        EXPECT_EQ(install(), copy_);
        EXPECT_EQ(slurp(copy_ / "scripts/setup.py"), "new") << "stamp \"" << stamp << "\"";
        EXPECT_EQ(slurp(copy_ / "version.txt"), "0.1.1");
    }
}

TEST_F(InstallExporter, RefreshReplacesShippedEntriesAndKeepsTheUsersOwn) {
    put_old_copy("0.1.0");
    // A source that carries imports of its own must not overwrite the user's.
    put("installed/private/game_path.txt", "/someone/elses/game");
    // Map b exists only in the source. It must not turn up in the copy, so private is left alone
    // as a whole rather than merged file by file.
    put("installed/private/export/maps/b/map.gltf", "theirs");

    EXPECT_EQ(install(), copy_);
    EXPECT_EQ(slurp(copy_ / "scripts/setup.py"), "new");
    EXPECT_FALSE(fs::exists(copy_ / "scripts/obsolete.py"));
    EXPECT_EQ(slurp(copy_ / "private/export/maps/a/map.gltf"), "imported");
    EXPECT_EQ(slurp(copy_ / "private/game_path.txt"), "/games/g");
    EXPECT_FALSE(fs::exists(copy_ / "private/export/maps/b"));
    EXPECT_EQ(slurp(copy_ / "notes.txt"), "user notes");
    EXPECT_EQ(siblings(), std::vector<std::string>{"exporter"});
}

TEST_F(InstallExporter, ReplacedLinksAreNotFollowed) {
    put_old_copy("0.1.0");
    put("elsewhere/scripts-of-another-tree/keep.py", "keep");
    // The real folder has to go first, because a link cannot be created under a name that is
    // taken.
    fs::remove_all(copy_ / "scripts");
    // Two shipped names now lead out of the copy. Clearing scripts through its link would delete
    // keep.py, and writing through it would drop setup.py into the other tree.
    fs::create_directory_symlink(root_ / "elsewhere/scripts-of-another-tree", copy_ / "scripts");
    fs::create_directory_symlink(root_ / "elsewhere", copy_ / "lib");

    EXPECT_EQ(install(), copy_);
    EXPECT_FALSE(fs::is_symlink(copy_ / "scripts"));
    EXPECT_EQ(slurp(copy_ / "scripts/setup.py"), "new");
    EXPECT_EQ(slurp(copy_ / "lib/helper.py"), "new helper");
    EXPECT_EQ(slurp(root_ / "elsewhere/scripts-of-another-tree/keep.py"), "keep");
    EXPECT_FALSE(fs::exists(root_ / "elsewhere/scripts-of-another-tree/setup.py"));
}

TEST_F(InstallExporter, CopyFailingPartWayLeavesTheOldExporterWholeAndIsRedoneNextTime) {
    put_old_copy("0.1.0");
    // A pipe cannot be copied, so the copy fails part-way through the tree.
    ASSERT_EQ(::mkfifo((source_ / "lib/pipe").c_str(), 0600), 0);
    // The old copy lacks this entry, so its absence after the failure shows that nothing was moved
    // into place before the whole copy had succeeded.
    put("installed/zz-late.py", "late");

    engine::log::Capture capture;
    EXPECT_EQ(install(), std::nullopt);
    EXPECT_TRUE(capture.contains(engine::log::Level::warn, "could not copy the exporter to " + copy_.string()));
    EXPECT_EQ(slurp(copy_ / "scripts/setup.py"), "old");
    EXPECT_EQ(slurp(copy_ / "scripts/obsolete.py"), "old");
    EXPECT_FALSE(fs::exists(copy_ / "lib"));
    EXPECT_FALSE(fs::exists(copy_ / "zz-late.py"));
    EXPECT_EQ(slurp(copy_ / "version.txt"), "0.1.0");
    EXPECT_EQ(siblings(), std::vector<std::string>{"exporter"});

    // The stamp is still "0.1.0", so the same call sees an outdated copy and starts over, this
    // time with nothing in its way.
    fs::remove(source_ / "lib/pipe");
    EXPECT_EQ(install(), copy_);
    EXPECT_EQ(slurp(copy_ / "zz-late.py"), "late");
    EXPECT_EQ(slurp(copy_ / "version.txt"), "0.1.1");
}

TEST_F(InstallExporter, LeftoversOfAnInterruptedRefreshAreClearedAndNoCopyWithoutAPlaceOrAnExporter) {
    // Both folders carry the prefixes of helper folders, and no finished copy stands beside them.
    // The install must clear them and still make a full copy.
    put("data/bkfr-rewrite/.exporter-new-abc123/scripts/setup.py", "half");
    put("data/bkfr-rewrite/.exporter-old-def456/scripts/setup.py", "older");
    EXPECT_EQ(install(), copy_);
    EXPECT_EQ(siblings(), std::vector<std::string>{"exporter"});

    // Three reasons for no copy: no data folder to put it in, a source that does not exist, and a
    // source folder without the exporter's script.
    EXPECT_EQ(install_exporter(source_, std::nullopt), std::nullopt);
    EXPECT_EQ(install_exporter(root_ / "missing", root_ / "other"), std::nullopt);
    put("not-an-exporter/readme.txt", "hello");
    EXPECT_EQ(install_exporter(root_ / "not-an-exporter", root_ / "other"), std::nullopt);
    // A stamp left here could make a later start take an unusable folder for a current copy.
    EXPECT_FALSE(fs::exists(root_ / "other/bkfr-rewrite/exporter/version.txt"));
}

}  // namespace
}  // namespace brickfire::setup
