/*
 * Tests whole-file reading, atomic writing and the check for plain path components against a real
 * file system. Each file test works in its own temporary folder, writes through the engine, then
 * reads back and lists the folder to see that nothing extra remains. Failures must return an error
 * that carries the system's text for the cause. Some tests change process-wide state, such as
 * limits, signal handlers or the working folder, and restore it before asserting on the result.
 */
#include "engine/base/fs.hpp"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed with everything in it afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place and creates the folder, so it needs a
        // writable string, which then holds the real name.
        std::string pattern = (fs::temp_directory_path() / "bkfr-fs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // Names in the folder, to show no temporary file was left behind.
    std::vector<std::string> entries(const fs::path& folder) const {
        // The order of directory iteration is unspecified, so callers compare against at most one
        // name.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // A failed ASSERT returns from this helper only; the test itself goes on.
    void put(const fs::path& path, std::string_view text) { ASSERT_TRUE(engine::write_file_atomic(path, text).ok()); }

    fs::path root_;
};

using WriteFileAtomic = TempFolder;
using ReadFile = TempFolder;

TEST_F(WriteFileAtomic, CreatesThenReplacesContentWithNothingLeftBehind) {
    const fs::path target = root_ / "settings.json";
    put(target, "first");
    EXPECT_EQ(*engine::read_file(target), "first");
    // The explicit length of 15 counts 6 + 1 + 8 characters. Without it the string would stop at
    // the nul and hold only "second".
    put(target, std::string("second\0with nul", 15));
    EXPECT_EQ(*engine::read_file(target), std::string("second\0with nul", 15));
    // Empty content must replace the old text, not leave it in place.
    put(target, "");
    EXPECT_EQ(*engine::read_file(target), "");
    EXPECT_EQ(entries(root_), std::vector<std::string>{"settings.json"});
}

TEST_F(WriteFileAtomic, KeepsThePermissionsOfTheReplacedFile) {
    const fs::path target = root_ / "keys.cfg";
    put(target, "a");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    put(target, "b");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds and keeps the permission and
    // special bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(WriteFileAtomic, ADirectoryInTheWayStaysAndIsReported) {
    const fs::path target = root_ / "save";
    fs::create_directory(target);
    // Content inside the directory makes a replacement visible: the write must neither remove the
    // directory nor empty it.
    put(target / "inner.txt", "kept");

    engine::Status status = engine::write_file_atomic(target, "new");
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find(target.string()), std::string::npos) << status.error();
    EXPECT_NE(status.error().find(std::strerror(EISDIR)), std::string::npos) << status.error();
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(*engine::read_file(target / "inner.txt"), "kept");
    EXPECT_EQ(entries(root_), std::vector<std::string>{"save"});
}

TEST_F(WriteFileAtomic, MissingParentFolderIsReported) {
    const fs::path target = root_ / "missing" / "file.txt";
    engine::Status status = engine::write_file_atomic(target, "x");
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find(target.string()), std::string::npos) << status.error();
    EXPECT_NE(status.error().find(std::strerror(ENOENT)), std::string::npos) << status.error();
    EXPECT_TRUE(entries(root_).empty());
}

// A file size limit makes the write itself fail, even for root: the old file must survive whole.
TEST_F(WriteFileAtomic, FailedWriteLeavesTheOldFileUntouched) {
    const fs::path target = root_ / "profile.dat";
    put(target, "old contents");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ kills the process when a write crosses the limit. Ignored, the write
    // fails with EFBIG instead.
    auto* previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so an unprivileged process can raise it again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // 65536 bytes against a limit of 4096, so the write fails partway and not at opening.
    engine::Status status = engine::write_file_atomic(target, std::string(64 * 1024, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are both back before the first assertion on the status, since a failing
    // ASSERT leaves the test and later tests would inherit them.
    std::signal(SIGXFSZ, previous_handler);

    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().find(std::strerror(EFBIG)), std::string::npos) << status.error();
    EXPECT_EQ(*engine::read_file(target), "old contents");
    EXPECT_EQ(entries(root_), std::vector<std::string>{"profile.dat"});
}

TEST_F(WriteFileAtomic, BareFileNameWritesIntoTheWorkingFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(root_);
    // A bare name has an empty parent path, so the folder to write into must be taken as the
    // current one.
    engine::Status status = engine::write_file_atomic("bare.txt", "here");
    // Restored before the ASSERT can return, so the process is not left inside a folder that
    // TearDown removes.
    fs::current_path(previous);
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ(*engine::read_file(root_ / "bare.txt"), "here");
}

TEST_F(WriteFileAtomic, PathWithoutFileNameIsRefused) {
    // The trailing slash leaves the path with an empty file name.
    EXPECT_FALSE(engine::write_file_atomic(root_.string() + "/", "x").ok());
    EXPECT_TRUE(entries(root_).empty());
}

TEST_F(ReadFile, ReadsLargeBinaryFiles) {
    std::string bytes(300 * 1024, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        // 31 is odd, so every run of 256 bytes holds each value once, nul and bytes above 127
        // included; index 9 gives 279 % 256 = 23.
        bytes[i] = static_cast<char>(i * 31 % 256);
    }
    put(root_ / "blob.bin", bytes);
    EXPECT_EQ(*engine::read_file(root_ / "blob.bin"), bytes);
}

TEST_F(ReadFile, FailuresNameThePathAndTheCause) {
    auto missing = engine::read_file(root_ / "nope.txt");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("nope.txt"), std::string::npos);
    EXPECT_NE(missing.error().find(std::strerror(ENOENT)), std::string::npos) << missing.error();

    // Opening a directory for reading can succeed on POSIX, so the error may only appear at the
    // read; it must still be reported as EISDIR.
    auto folder = engine::read_file(root_);
    ASSERT_FALSE(folder.ok());
    EXPECT_NE(folder.error().find(std::strerror(EISDIR)), std::string::npos) << folder.error();
}

struct ComponentCase {
    std::string name;
    bool plain;
};

class PlainComponent : public ::testing::TestWithParam<ComponentCase> {};

// Both functions must give the same verdict, so a caller can use either one to keep a name inside
// a folder.
TEST_P(PlainComponent, DecidesAndJoinsAlike) {
    const ComponentCase& c = GetParam();
    EXPECT_EQ(engine::is_plain_component(c.name), c.plain);
    std::optional<fs::path> joined = engine::join_plain("/data/maps", c.name);
    // ASSERT, because the lines below dereference the optional.
    ASSERT_EQ(joined.has_value(), c.plain);
    if (c.plain) {
        EXPECT_EQ(*joined, fs::path("/data/maps") / c.name);
        // The parent is still the base folder, so the name added exactly one level.
        EXPECT_EQ(joined->parent_path(), fs::path("/data/maps"));
    }
}

// Three dots are an ordinary name, unlike one or two. Backslashes are refused although POSIX
// allows them in names. The explicit lengths keep the nul bytes in the last two cases.
INSTANTIATE_TEST_SUITE_P(
    Names, PlainComponent,
    ::testing::Values(ComponentCase{"arena.gltf", true}, ComponentCase{"a", true}, ComponentCase{"...", true},
                      ComponentCase{".hidden", true}, ComponentCase{"two words", true},
                      ComponentCase{"caf\xC3\xA9", true}, ComponentCase{"", false}, ComponentCase{".", false},
                      ComponentCase{"..", false}, ComponentCase{"/", false}, ComponentCase{"/etc", false},
                      ComponentCase{"a/b", false}, ComponentCase{"../up", false}, ComponentCase{"trailing/", false},
                      ComponentCase{"a\\b", false}, ComponentCase{"..\\up", false},
                      ComponentCase{std::string("a\0b", 3), false}, ComponentCase{std::string("\0", 1), false}),
    [](const ::testing::TestParamInfo<ComponentCase>& info) {
        // Names come from the index because the cases contain characters that test names may not
        // have; the index also keeps them unique.
        return std::to_string(info.index) + (info.param.plain ? "_plain" : "_refused");
    });

}  // namespace
