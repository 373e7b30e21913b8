/*
 * Breaks shaped text into lines at given widths and compares the result with sizes and glyph
 * positions worked out by hand. shaped() turns rows of word widths into a ShapedText, and each
 * case pairs such a text with a width and the layout expected from it. One parameterised test body
 * feeds both to wrap_text and wrapped_size, so the full layout and the plain measurement are held
 * to the same numbers.
 */
#include "engine/ui/text_wrap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine::ui {
namespace {

constexpr float kSpace = 5.0f;
constexpr float kLineHeight = 10.0f;

// Text of words given by their widths, one glyph each (blank spaces have none), one list per
// line feed; each glyph sits 1 px below its line's top.
ShapedText shaped(const std::vector<std::vector<float>>& lines, Justify justify = Justify::Left) {
    ShapedText text;
    text.line_height = kLineHeight;
    text.justify = justify;
    text.atlas_page_size = 64;
    for (const std::vector<float>& line : lines) {
        float pen = 0.0f;
        for (size_t i = 0; i < line.size(); ++i) {
            const auto first = static_cast<uint32_t>(text.glyphs.size());
            text.glyphs.push_back({{pen, 1.0f}, {line[i], 8.0f}, {}, {}});
            // A word's right edge stops before the space that follows. So {30, 20} gives words
            // from 0 to 30 and from 35 to 55, and the line measures 55, not 60.
            text.words.push_back({first, first + 1, pen, pen + line[i], i == 0});
            pen += line[i] + kSpace;
        }
        if (line.empty()) {
            const auto at = static_cast<uint32_t>(text.glyphs.size());
            // An empty row still needs a word to carry its line start, though its glyph range is
            // empty. The rows {30, 20}, {}, {40} therefore make three lines, with the last glyph
            // at y = 2 * 10 + 1 = 21.
            text.words.push_back({at, at, 0.0f, 0.0f, true});
        }
    }
    return text;
}

struct WrapCase {
    std::string name;
    ShapedText text;
    float max_width;
    glm::vec2 size;
    std::vector<glm::vec2> positions;
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class TextWrapTable : public ::testing::TestWithParam<WrapCase> {};

TEST_P(TextWrapTable, BreaksAtWordsToTheWidth) {
    const WrapCase& c = GetParam();
    const TextLayoutInfo info = wrap_text(c.text, c.max_width);
    EXPECT_EQ(info.size, c.size);
    EXPECT_EQ(wrapped_size(c.text, c.max_width), c.size) << "measuring agrees with breaking";
    EXPECT_EQ(info.wrap_width, c.max_width);
    ASSERT_EQ(info.glyphs.size(), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i) {
        EXPECT_EQ(info.glyphs[i].position, c.positions[i]) << "glyph " << i;
        EXPECT_EQ(info.glyphs[i].size, c.text.glyphs[i].size) << "glyph " << i;
    }
}

// With 30, 20, 40 the third word would run from 60 to 100, so it drops to a second line. Justified
// lines are measured against the widest line, 55, not the width of 60: centring gives (55 - 40) /
// 2 = 7.5, expected as 8, and right alignment gives 15. A word that is too wide adds no empty line
// before it, so at width 0 the first word still lands on the first line.
INSTANTIATE_TEST_SUITE_P(
    Ui, TextWrapTable,
    ::testing::Values(
        WrapCase{"fits_on_one_line", shaped({{30, 20}}), 100, {55, 10}, {{0, 1}, {35, 1}}},
        WrapCase{"unbounded_breaks_only_at_line_feeds",
                 shaped({{30, 20}, {}, {40}}),
                 unbounded_width,
                 {55, 30},
                 {{0, 1}, {35, 1}, {0, 21}}},
        WrapCase{"breaks_before_the_word_that_passes_the_width",
                 shaped({{30, 20, 40}}),
                 60,
                 {55, 20},
                 {{0, 1}, {35, 1}, {0, 11}}},
        WrapCase{
            "a_line_may_end_exactly_at_the_width", shaped({{30, 20, 40}}), 55, {55, 20}, {{0, 1}, {35, 1}, {0, 11}}},
        WrapCase{"a_word_wider_than_the_width_keeps_a_line_of_its_own",
                 shaped({{30, 100, 10}}),
                 50,
                 {100, 30},
                 {{0, 1}, {0, 11}, {0, 21}}},
        WrapCase{"line_feeds_stay_and_broken_lines_follow_them",
                 shaped({{30}, {20, 20, 20}}),
                 50,
                 {45, 30},
                 {{0, 1}, {0, 11}, {25, 11}, {0, 21}}},
        WrapCase{"no_width_puts_each_word_on_its_own_line", shaped({{10, 10}}), 0, {10, 20}, {{0, 1}, {0, 11}}},
        WrapCase{"centred_lines_against_the_widest",
                 shaped({{30, 20, 40}}, Justify::Center),
                 60,
                 {55, 20},
                 {{0, 1}, {35, 1}, {8, 11}}},
        WrapCase{
            "right_aligned_lines", shaped({{30, 20, 40}}, Justify::Right), 60, {55, 20}, {{0, 1}, {35, 1}, {15, 11}}},
        WrapCase{"empty_text", ShapedText{}, 100, {0, 0}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace engine::ui
