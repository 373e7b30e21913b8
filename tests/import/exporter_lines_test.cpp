/*
 * Checks the way from raw exporter output to the setup state. LineSplitter cuts the bytes of
 * successive reads into lines, parse_exporter_line turns one line into a typed value, and
 * classify_exporter_line applies it to the shared state. read_lines_of_both does the reading for
 * two pipes at once, and last_stderr_line keeps what may later explain a failure.
 */
#include "src/import/exporter_lines.hpp"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brickfire::setup {
namespace {

namespace line = exporter_line;

// text is the line as it would arrive, without its line break; expected is the single value it
// must be read as.
struct LineCase {
    const char* name;
    std::string text;
    ExporterLine expected;
    friend void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }
};

class ExporterLineParse : public ::testing::TestWithParam<LineCase> {};

TEST_P(ExporterLineParse, ReadsTheProtocol) { EXPECT_EQ(parse_exporter_line(GetParam().text), GetParam().expected); }

// Numbers must fit 64 bits: 18446744073709551615 is the largest, and one more makes the whole line
// ignored instead of wrapping. A label starts after the first "] ", so "[1/2] a] b" gives "a] b".
// Prefixes are case-sensitive. "unsure:" counts only with a space behind it, while "done:" needs
// none and keeps the complete line as its text.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExporterLineParse,
    ::testing::Values(
        LineCase{"progress", "[3/10] maps", line::Progress{"maps", 3, 10}},
        LineCase{"progress_trimmed", " \t[3/10] maps and bots  \r", line::Progress{"maps and bots", 3, 10}},
        LineCase{"progress_with_plus_signs", "[+3/+10] maps", line::Progress{"maps", 3, 10}},
        LineCase{"progress_largest", "[18446744073709551615/1] x", line::Progress{"x", UINT64_MAX, 1}},
        LineCase{"progress_overflow", "[18446744073709551616/1] x", line::Ignored{}},
        LineCase{"progress_label_keeps_inner_brackets", "[1/2] a] b", line::Progress{"a] b", 1, 2}},
        LineCase{"missing_done", "[/10] maps", line::Ignored{}},
        LineCase{"missing_total", "[3/] maps", line::Ignored{}}, LineCase{"lone_plus", "[+/10] maps", line::Ignored{}},
        LineCase{"negative", "[-1/10] maps", line::Ignored{}}, LineCase{"no_slash", "[310] maps", line::Ignored{}},
        LineCase{"no_space_after_bracket", "[3/10]maps", line::Ignored{}},
        LineCase{"bracket_not_first", "x[3/10] maps", line::Ignored{}},
        LineCase{"setup", "[setup] checking files", line::SetupStep{"checking files"}},
        LineCase{"setup_other_case", "[Setup] checking files", line::Ignored{}},
        LineCase{"setup_without_label", "[setup]", line::Ignored{}},
        LineCase{"done", "done: imported 12 maps", line::Done{"done: imported 12 maps"}},
        LineCase{"done_without_space", "done:", line::Done{"done:"}},
        LineCase{"done_other_case", "Done: x", line::Ignored{}},
        LineCase{"adjusted", "adjusted: bots", line::Problem{"Read anyway, adjusted to this game version: bots"}},
        LineCase{"unsure_one_word", "unsure: weapons", line::Problem{"Might show a few wrong values: weapons"}},
        LineCase{"unsure_empty", "unsure:", line::Ignored{}},
        LineCase{"unsure_without_space", "unsure:x", line::Ignored{}},
        LineCase{"unsure_rest_unchanged", "unsure:  two  spaces",
                 line::Problem{"Might show a few wrong values:  two  spaces"}},
        LineCase{"unreadable", "unreadable: skins", line::Problem{"Not readable in this game version: skins"}},
        LineCase{"failed", "FAILED: step crashed", line::Failed{}},
        LineCase{"failed_other_case", "Failed", line::Ignored{}}, LineCase{"short", "FAIL", line::Ignored{}},
        LineCase{"empty", "", line::Ignored{}}, LineCase{"other", "reading level0", line::Ignored{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ClassifyExporterLine, FailedRecordsTheCurrentStepOnlyWhileImporting) {
    SetupShared shared;
    std::string done;
    classify_exporter_line(shared, "FAILED", done);
    EXPECT_TRUE(read_setup_state(shared).failed_steps.empty()) << "not importing yet";
    // From here on a failure has a step to belong to, and the first FAILED is booked under
    // "starting".
    set_import_status(shared, import_status::Importing{"starting", 0, 0});
    classify_exporter_line(shared, "FAILED", done);
    classify_exporter_line(shared, "[2/5] weapons", done);
    // The recorded name is that of the running step, "weapons", and not the "icons" written on the
    // line.
    classify_exporter_line(shared, "FAILED: icons", done);
    // A setup step carries no numbers, so it puts the counters back from 2 of 5 to 0 of 0.
    classify_exporter_line(shared, "[setup] unpacking", done);
    EXPECT_EQ(read_setup_state(shared).failed_steps, (std::vector<std::string>{"starting", "weapons"}));
    EXPECT_EQ(read_import_status(shared), ImportStatus(import_status::Importing{"unpacking", 0, 0}));
}

TEST(ClassifyExporterLine, TheLastDoneLineWinsAndIgnoredLinesChangeNothing) {
    SetupShared shared;
    set_import_status(shared, import_status::Importing{"maps", 1, 2});
    std::string done;
    classify_exporter_line(shared, "done: first", done);
    // The count is not a number, so the line is ignored and the status stays at "maps", 1 of 2.
    classify_exporter_line(shared, "[x/2] bots", done);
    classify_exporter_line(shared, "done: second", done);
    EXPECT_EQ(done, "done: second");
    EXPECT_EQ(read_import_status(shared), ImportStatus(import_status::Importing{"maps", 1, 2}));
}

// Hands over each piece as if it came from one read. The text is copied into a string, so nothing
// depends on the view after the callback returns.
std::vector<std::string> split(const std::vector<std::string>& pieces) {
    std::vector<std::string> lines;
    LineSplitter splitter([&lines](std::string_view text) { lines.emplace_back(text); });
    for (const std::string& piece : pieces) {
        splitter.feed(piece);
    }
    // A last line without a line break is delivered only here; without this call "tail" below
    // would be missing.
    splitter.finish();
    return lines;
}

TEST(LineSplitter, CutsLinesAcrossReadsAndDecodesEachLossily) {
    // "b" waits for "c" and comes out as "bc", the empty line is kept, and the carriage return of
    // "d" is dropped although its line feed arrives in the next read.
    EXPECT_EQ(split({"a\r\nb", "c\n\nd\r", "\n", "tail"}), (std::vector<std::string>{"a", "bc", "", "d", "tail"}));
    // Only the one carriage return directly before the line feed belongs to the line ending.
    EXPECT_EQ(split({"x\r\r\n"}), std::vector<std::string>{"x\r"});
    // The two bytes of one character are split between reads, so decoding has to wait for the
    // whole line. The lone 0xff is invalid and becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(split({"caf\xc3", "\xa9\n\xff\n"}), (std::vector<std::string>{"caf\xc3\xa9", "\xEF\xBF\xBD"}));
    EXPECT_TRUE(split({}).empty());
}

TEST(LineSplitter, CutsAnOverlongLineAndDropsItsRest) {
    // More than three times the limit, so a splitter that cut and went on would deliver several
    // lines here. The first line keeps the 6 bytes of "[1/2] " and fills the remaining space with
    // x; everything up to the line feed is dropped, and "next" starts afresh.
    const std::string huge(LineSplitter::max_line_bytes * 3 + 5, 'x');
    const std::vector<std::string> lines = split({"[1/2] ", huge, "\r", "\nnext\n", huge});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), LineSplitter::max_line_bytes);
    EXPECT_TRUE(lines[0].starts_with("[1/2] xxx"));
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2].size(), LineSplitter::max_line_bytes);
}

// Both outputs far beyond a pipe's buffer, written alternately: read one after the other, the
// writer would block on the one not read.
TEST(ReadLinesOfBoth, ReadsBothPipesToTheirEnds) {
    int output[2];
    int errors[2];
    ASSERT_EQ(::pipe(output), 0);
    ASSERT_EQ(::pipe(errors), 0);
    // At 40 bytes a line this is 800,000 bytes for each pipe, while a Linux pipe holds 64 KiB by
    // default.
    constexpr int lines_each = 20000;
    std::thread writer([&] {
        const std::string text = "a line of forty bytes, more or less....\n";
        for (int i = 0; i < lines_each; ++i) {
            EXPECT_EQ(::write(errors[1], text.data(), text.size()), ssize_t(text.size()));
            EXPECT_EQ(::write(output[1], text.data(), text.size()), ssize_t(text.size()));
        }
        ::close(output[1]);
        ::write(errors[1], "last", 4);
        ::close(errors[1]);
    });
    int output_lines = 0;
    std::string last_error;
    // Returns once both pipes have reached their end, which needs the writer to close its two
    // descriptors.
    read_lines_of_both(
        output[0], [&](std::string_view) { ++output_lines; }, errors[0], last_stderr_line(last_error));
    // The read ends stay open until the writer is done, because writing to a pipe without a reader
    // raises SIGPIPE.
    writer.join();
    ::close(output[0]);
    ::close(errors[0]);
    EXPECT_EQ(output_lines, lines_each);
    // These bytes had no line break, so reaching the end of the pipe must also complete the last
    // line.
    EXPECT_EQ(last_error, "last");
}

TEST(LastStderrLine, KeepsTheLastLineThatIsNotBlankUntrimmed) {
    std::string kept;
    LineSplitter splitter(last_stderr_line(kept));
    // Of the four lines the last two are blank, one with a tab and one with U+3000 (E3 80 80), so
    // neither may replace "  second  ".
    splitter.feed("first\n  second  \n \t\n\xe3\x80\x80\n");
    splitter.finish();
    EXPECT_EQ(kept, "  second  ") << "white space, an ideographic space included, is blank";
}

}  // namespace
}  // namespace brickfire::setup
