// The real blockthaw binary run on real files in a temporary folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/blockthaw/block_writer.hpp"
#include "tools/blockthaw/bc6h.hpp"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the tool runs
// with the test's own environment.
extern char** environ;

namespace blockthaw {
namespace {

namespace fs = std::filesystem;

// Compared with the whole of stderr, so the tool must print exactly this and nothing more.
const std::string usage = "usage: blockthaw IN OUT WIDTH HEIGHT [signed]\n";

// The exit status, or -1 for a run that had to be killed.
struct Outcome {
    int status;
    std::string stderr_text;
};

// A file that can't be opened reads as an empty string, just like an empty file. Tests that care
// about the difference ask the file system as well.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The temporary stream is closed at the end of the statement, so the
// bytes are in the file before the tool is started.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Two blocks that decode differently as unsigned and as signed, with a different colour on
// nearly every pixel.
std::vector<std::uint8_t> two_blocks() {
    // Mode 11 stores two plain 10-bit endpoints per channel. The indices run from 0 to 15, one for
    // each pixel, and the first fits the three bits an anchor has.
    const test::Block first = test::write_block(
        11, {{"r0", 0x3F0}, {"g0", 0x055}, {"b0", 0x200}, {"r1", 0x011}, {"g1", 0x2AA}, {"b1", 0x3FF}}, 0,
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // Mode 14 has 16-bit base values, and the top bits of r0 and b0 are set, which signed decoding
    // reads as negative. The first index must stay below 8 because it is the anchor, so 7 appears
    // twice and 0 is left out.
    const test::Block second =
        test::write_block(14, {{"r0", 0x8123}, {"g0", 0x00F0}, {"b0", 0xFF00}, {"r1", 0x7}, {"g1", 0x9}, {"b1", 0x3}},
                          0, {7, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1});
    std::vector<std::uint8_t> bytes(2 * first.size());
    std::memcpy(bytes.data(), first.data(), first.size());
    std::memcpy(bytes.data() + first.size(), second.data(), second.size());
    return bytes;
}

// The output bytes expected for a width x height crop of a row of tiles; absent tiles are zero.
std::string expected_row_of_tiles(const std::vector<std::uint8_t>& input, std::size_t tiles, int width, int height,
                                  Signedness signedness) {
    std::vector<BlockHalves> halves;
    for (std::size_t t = 0; t < tiles; ++t) {
        // A tile counts as present when its last byte is. With 31 input bytes, tile 1 would need
        // byte 31 and so becomes zeros.
        halves.push_back(16 * t + 15 < input.size() ? decode_block_halves(input.data() + 16 * t, signedness)
                                                    : BlockHalves{});
    }
    std::string bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Pixel (5, 2), channel 1 is in tile 1 at 3 * (4 * 2 + 1) + 1 = 28. There is a
                // single row of tiles, so height must not exceed 4.
                const float v = test::half_to_float(halves[x / 4][3 * (4 * y + x % 4) + c]);
                // Floats are compared as raw bytes in the machine's own order, 12 bytes a pixel
                // with no header or row padding.
                const auto bits = std::bit_cast<std::array<char, 4>>(v);
                bytes.append(bits.begin(), bits.end());
            }
        }
    }
    return bytes;
}

// Gives each test its own folder and the paths in it. SetUp creates neither file, so a test can
// check that a failed run left no output behind.
class BlockthawCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests running in parallel apart. Clearing the folder
        // first removes what an aborted run with the same id may have left.
        dir_ = fs::temp_directory_path() / ("blockthaw_cli_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        in_ = (dir_ / "in.bc6h").string();
        out_ = (dir_ / "out.rgb").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool with these arguments after the program name; stderr is captured. A run that
    // takes longer than the limit is killed and fails the test instead of hanging the suite.
    Outcome run(const std::vector<std::string>& args, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const std::string err = (dir_ / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is opened in the child before the tool starts. Truncating keeps the message
        // of an earlier run in the same test out of this one.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> words{BLOCKTHAW_EXE};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside words, so words must be complete before this
        // loop and outlive the spawn call. Adding a word later could move them.
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid;
        int status = -1;
        EXPECT_EQ(posix_spawn(&pid, BLOCKTHAW_EXE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        pid_t waited = 0;
        // With WNOHANG, waitpid gives 0 while the child runs and its id once it has ended. It is
        // asked before the clock is, so a child that ended during the last sleep still counts as
        // finished.
        while ((waited = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (waited == 0) {
            kill(pid, SIGKILL);
            // The killed child must still be waited for, or it would stay behind as a zombie.
            waitpid(pid, &status, 0);
            // ADD_FAILURE is used because FAIL returns from the function without a value, which a
            // function returning Outcome can't do.
            ADD_FAILURE() << "blockthaw still running after " << limit.count() << " ms";
            return {-1, read_file(err)};
        }
        EXPECT_EQ(waited, pid);
        // A tool ended by a signal has no exit status, so a crash fails here even if the caller
        // expects an error.
        EXPECT_TRUE(WIFEXITED(status));
        return {WEXITSTATUS(status), read_file(err)};
    }

    fs::path dir_;
    std::string in_;
    std::string out_;
};

TEST_F(BlockthawCli, FewerThanFourWordsPrintUsageWithStatus2) {
    // Zero to three words. The last case names an input that doesn't exist, yet expects status 2
    // and not 101: the words are counted before the input is read.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"a"}, {"a", "b"}, {"missing-in", "out", "4"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.stderr_text, usage);
    }
    EXPECT_FALSE(fs::exists(out_));
}

TEST_F(BlockthawCli, CropsTheTilesToWidthAndHeight) {
    // 5 x 3 needs 2 x 1 tiles; a third block past them is ignored.
    auto input = two_blocks();
    input.resize(48, 0xAB);
    write_file(in_, input);
    const Outcome r = run({in_, out_, "5", "3"});
    ASSERT_EQ(r.status, 0) << r.stderr_text;
    EXPECT_EQ(r.stderr_text, "");
    const std::string out = read_file(out_);
    // 5 * 3 pixels of 12 bytes, not the 8 * 4 pixels of the two whole tiles.
    EXPECT_EQ(out.size(), 180u);
    EXPECT_EQ(out, expected_row_of_tiles(input, 2, 5, 3, Signedness::unsigned_half));
}

TEST_F(BlockthawCli, AnIncompleteBlockLeavesItsTileZero) {
    auto input = two_blocks();
    // One byte short of two blocks.
    input.resize(31);
    write_file(in_, input);
    ASSERT_EQ(run({in_, out_, "8", "4"}).status, 0);
    const std::string out = read_file(out_);
    EXPECT_EQ(out, expected_row_of_tiles(input, 2, 8, 4, Signedness::unsigned_half));
    // Guards against an output that is zero everywhere, which would also pass the check on the
    // second tile.
    EXPECT_NE(out.substr(0, 48), std::string(48, '\0'));
    // A row is 8 * 12 = 96 bytes, and its second half belongs to the incomplete tile.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(out.substr(96 * y + 48, 48), std::string(48, '\0')) << "row " << y;
}

TEST_F(BlockthawCli, OnlyTheExactWordSignedSelectsSignedDecoding) {
    const auto input = two_blocks();
    write_file(in_, input);
    const std::string as_unsigned = expected_row_of_tiles(input, 2, 8, 4, Signedness::unsigned_half);
    const std::string as_signed = expected_row_of_tiles(input, 2, 8, 4, Signedness::signed_half);
    // If both decodings gave the same bytes, the cases below could not tell which one was used.
    ASSERT_NE(as_unsigned, as_signed);
    struct Case {
        std::vector<std::string> extra;
        const std::string& expected;
    };
    // The fifth word alone decides, and its case matters. Words after it are ignored, whether they
    // follow "signed" or are "signed" themselves.
    const std::vector<Case> cases{{{}, as_unsigned},
                                  {{"signed"}, as_signed},
                                  {{"Signed"}, as_unsigned},
                                  {{"signed", "and", "more", "words"}, as_signed},
                                  {{"unsigned", "signed"}, as_unsigned}};
    for (const Case& c : cases) {
        // The plus signs also check that a leading "+" is accepted in a size; a "+" without digits
        // is among the failures tested further down.
        std::vector<std::string> args{in_, out_, "+8", "+4"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Outcome r = run(args);
        ASSERT_EQ(r.status, 0) << r.stderr_text;
        EXPECT_EQ(read_file(out_), c.expected) << (c.extra.empty() ? "" : c.extra[0]);
    }
}

TEST_F(BlockthawCli, ZeroWidthOrHeightWritesAnEmptyFile) {
    write_file(in_, two_blocks());
    for (const auto& [w, h] : std::vector<std::pair<std::string, std::string>>{{"0", "4"}, {"8", "0"}, {"0", "0"}}) {
        // Old content makes the size check meaningful: 0 bytes afterwards means that the run
        // really emptied the file.
        write_file(out_, {1, 2, 3});
        const Outcome r = run({in_, out_, w, h});
        EXPECT_EQ(r.status, 0) << r.stderr_text;
        EXPECT_TRUE(fs::exists(out_));
        EXPECT_EQ(fs::file_size(out_), 0u) << w << " x " << h;
    }
    // The input must still be readable.
    EXPECT_EQ(run({(dir_ / "missing").string(), out_, "0", "0"}).status, 101);
}

TEST_F(BlockthawCli, AZeroDimensionEndsAtOnceWhateverTheOtherIs) {
    // An empty image has nothing to decode: the run must not step through the other dimension's
    // tiles, however many there would be.
    write_file(in_, two_blocks());
    // The largest 64-bit value, which still parses; one more is the "overflow" case of the failure
    // test.
    const std::string max = "18446744073709551615";
    for (const auto& [w, h] : std::vector<std::pair<std::string, std::string>>{
             {"0", "4000000000"}, {"0", max}, {"4000000000", "0"}, {max, "0"}}) {
        write_file(out_, {1, 2, 3});
        // Far below the usual 30 seconds, so that a walk over the tiles of the other dimension
        // shows up as a timeout. A side of 4000000000 alone spans a billion tiles.
        const Outcome r = run({in_, out_, w, h}, std::chrono::seconds(3));
        EXPECT_EQ(r.status, 0) << w << " x " << h << ": " << r.stderr_text;
        EXPECT_EQ(fs::file_size(out_), 0u) << w << " x " << h;
    }
}

TEST_F(BlockthawCli, FailuresExitWith101AndAMessageAndWriteNothing) {
    write_file(in_, two_blocks());
    const std::string missing = (dir_ / "missing").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The sizes fail at different steps. 2^64 doesn't parse, while 2^32 by 2^32 parses but its
    // pixel count is 2^64. The largest value by 1 has a pixel count that fits, but its size in
    // bytes doesn't.
    const std::vector<Case> cases{
        // The input is read before the sizes are looked at.
        {{missing, out_, "twelve", "4"}, "read input: No such file or directory"},
        {{dir_.string(), out_, "4", "4"}, "read input: Is a directory"},
        {{in_, out_, "", "4"}, "empty"},
        {{in_, out_, "4", "1x"}, "invalid digit"},
        {{in_, out_, "-4", "4"}, "invalid digit"},
        {{in_, out_, "+", "4"}, "invalid digit"},
        {{in_, out_, " 4", "4"}, "invalid digit"},
        {{in_, out_, "18446744073709551616", "4"}, "overflow"},
        {{in_, out_, "4294967296", "4294967296"}, "image too large"},
        {{in_, out_, "18446744073709551615", "1"}, "image too large"},
        {{in_, out_, "4", "\xff"}, "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.status, 101) << c.message;
        // A substring is enough, so the tool may put other text around the message.
        EXPECT_NE(r.stderr_text.find(c.message), std::string::npos) << r.stderr_text;
        EXPECT_EQ(r.stderr_text.back(), '\n');
        // All cases share one output path that starts out absent, so a file created by one case
        // would fail the later ones too.
        EXPECT_FALSE(fs::exists(out_)) << c.message;
    }
}

TEST_F(BlockthawCli, AnImageBeyondMemoryFailsBeforeOutIsTouched) {
    // In mode 1 Linux never refuses memory for lack of it, so the expected failure would not
    // occur. Where this file doesn't exist the text is empty and the test runs.
    if (read_file("/proc/sys/vm/overcommit_memory").starts_with("1")) {
        GTEST_SKIP() << "the kernel grants any allocation here";
    }
    write_file(in_, two_blocks());
    write_file(out_, {1, 2, 3});
    // 12 TB of pixels.
    const Outcome r = run({in_, out_, "1000000", "1000000"});
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.stderr_text.find("allocate image"), std::string::npos) << r.stderr_text;
    // The three old bytes survive only if the memory is requested before the output is opened for
    // writing, since opening would truncate it.
    EXPECT_EQ(fs::file_size(out_), 3u);
}

TEST_F(BlockthawCli, AnUnwritableOutputFailsWith101) {
    write_file(in_, two_blocks());
    // A folder can't be opened for writing even by root, so this fails under any user, unlike a
    // file with its write permission removed.
    const Outcome r = run({in_, dir_.string(), "4", "4"});
    EXPECT_EQ(r.status, 101);
    EXPECT_NE(r.stderr_text.find("write output: Is a directory"), std::string::npos) << r.stderr_text;
}

}  // namespace
}  // namespace blockthaw
