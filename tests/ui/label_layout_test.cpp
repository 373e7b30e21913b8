/*
 * Checks label text on its way from markup to glyph quads. `parse_bbcode` gives each shown
 * character a colour, `build_lines` places the glyphs, `wrap_line` breaks the lines, and
 * `layout_label` picks a scale and returns the quads. The expected numbers follow from the shared
 * test font: at its design size of 20 a capital advances by 10, B by 11 and a space by 5.
 */
#include "src/ui/label_layout.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/label_font.hpp"

namespace brickfire::ngui {
namespace {

// The alpha of 0.8 tells this colour from one set by a tag, which is expected to have full alpha,
// as `red` does.
const glm::vec4 base{0.5f, 0.5f, 0.5f, 0.8f};
const glm::vec4 red{1.0f, 0.0f, 0.0f, 1.0f};

std::string text_of(const std::vector<ColoredChar>& chars) {
    std::string out;
    // Narrows each code point to one byte, which is enough for the plain ASCII texts used here.
    for (const ColoredChar& c : chars) out += char(c.code);
    return out;
}

TEST(ParseBbcode, ColoursStyleTagsAndBracketsThatStay) {
    // A tag that is not recognised stays as text: [ff00] has too few digits for a colour, and [ur]
    // falls short of [url. [urlx] and [//i], however, are dropped.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"[ff0000]Red[-] text", "Red text"},
        {"[-]plain", "plain"},
        {"[ff00]x[xyz]", "[ff00]x[xyz]"},
        {"[b]bold[/b] [url=x]link[/url] [//i]", "bold link "},
        {"[urlx]a[ur]", "a[ur]"},
        {"open [ and", "open [ and"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        EXPECT_EQ(text_of(parse_bbcode(test.text, base)), test.shown);
    }
    // Colours nest: the first [-] returns from green to red, the second to the base colour, and a
    // third with nothing left to undo changes nothing. Tags take no index, so x is character 5.
    const std::vector<ColoredChar> chars = parse_bbcode("[ff0000]Re[00FF00]d[-]![-][-] x", base);
    EXPECT_EQ(chars[0].color, red);
    EXPECT_EQ(chars[2].color, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(chars[3].color, red);
    EXPECT_EQ(chars[5].color, base);
}

LabelDef label_of(float size, int32_t overflow = 0) {
    LabelDef label;
    label.size = size;
    // With 0 the layout fits the text to its box. With 1 the text keeps its size even if it sticks
    // out.
    label.overflow = overflow;
    return label;
}

TEST(MeasureLabel, TextSizeRoundedAndEven) {
    const FontDef font = label_test_font();
    EXPECT_EQ(measure_label(label_of(20, 2), &font, "AB"), glm::vec2(22, 20));     // 21 made even
    EXPECT_EQ(measure_label(label_of(10, 2), &font, "AB\nA"), glm::vec2(12, 20));  // 10.5 rounds to 11
    // An empty text still measures one line high, with a width of 2 instead of 0.
    EXPECT_EQ(measure_label(label_of(20, 2), &font, ""), glm::vec2(2, 20));
    EXPECT_EQ(measure_label(label_of(20, 2), nullptr, "AB"), std::nullopt);
    // The scale is the label's size over the font's, and glyph rectangles are fractions of the
    // page. A zero in either would be a divisor, so there is no size to give.
    FontDef broken = font;
    broken.size = 0.0f;
    EXPECT_EQ(measure_label(label_of(20, 2), &broken, "AB"), std::nullopt);
    broken = font;
    broken.page = Vec2{0.0f, 50.0f};
    EXPECT_EQ(measure_label(label_of(20, 2), &broken, "AB"), std::nullopt);
}

TEST(FindGlyph, LowerCaseFallsBackToUpperCase) {
    const FontDef font = label_test_font();
    // Compares pointers: the lower-case letter must find the very same glyph, not an equal copy.
    EXPECT_EQ(find_glyph(font, 'a'), find_glyph(font, 'A'));
    EXPECT_EQ(find_glyph(font, '!'), nullptr);
    EXPECT_EQ(find_glyph(font, 0xE1), nullptr);
}

TEST(WrapLine, BreaksAtTheLastSpaceBeforeTheEdge) {
    const FontDef font = label_test_font();
    const auto wrap = [&](const std::string& text, float width) {
        std::vector<std::string> shown;
        std::vector<float> widths;
        // Takes the first built line, so the texts must not contain a line break. An empty text
        // still has to yield one line.
        for (const TextLine& line : wrap_line(build_lines(parse_bbcode(text, base), font, 0.0f)[0], width)) {
            std::string s;
            for (const PlacedGlyph& g : line.glyphs) s += char(g.ch.code);
            shown.push_back(s);
            widths.push_back(line.width);
        }
        return std::pair{shown, widths};
    };
    // Two words end at 45, the third would end at 70, so the line breaks before it. The space at
    // the break belongs to neither line, which leaves widths of 45 and 20.
    EXPECT_EQ(wrap("AA AA AA", 50).first, (std::vector<std::string>{"AA AA", "AA"}));
    EXPECT_EQ(wrap("AA AA AA", 50).second, (std::vector<float>{45, 20}));
    EXPECT_EQ(wrap("AAAAAAAA", 30).first, std::vector<std::string>{"AAAAAAAA"});  // no space: no break
    // The long word is 60 wide and cannot be split, so it gets a line of its own that runs past
    // the edge.
    EXPECT_EQ(wrap("AA AAAAAA A", 30).first, (std::vector<std::string>{"AA", "AAAAAA", "A"}));
    EXPECT_EQ(wrap("AA A", 10).first, (std::vector<std::string>{"AA", "A"}));
    EXPECT_EQ(wrap("AA ", 10).first, std::vector<std::string>{"AA "});  // only a glyph after a space breaks
    EXPECT_EQ(wrap("", 10).first, std::vector<std::string>{""});
}

LabelBox box_of(glm::vec2 pixels, glm::vec2 pivot = {0.0f, 1.0f}) {
    LabelBox box;
    box.pixels = pixels;
    // With the default pivot the box's left edge is at x 0, so expected x positions are plain
    // distances from it.
    box.pivot = pivot;
    box.base = base;
    return box;
}

// The glyph quads' heights (of glyphs 10 units high) give the scale the label was drawn at.
float drawn_scale(const std::vector<GlyphQuad>& quads) { return quads.empty() ? 0.0f : quads.front().size.y / 10.0f; }

TEST(LayoutLabel, ShrinksWrapsOrScalesToFit) {
    const FontDef font = label_test_font();
    // AAAA is 40 wide at size 20, so a box 30 wide asks for size 15, a scale of 0.75. The three
    // words on one line are 70 wide and scale by 50 / 70, which is no whole size. The sizes of 1e9
    // check that the search ends quickly: a box 40 high allows one line of size 40 at most, a
    // scale of 2.
    const struct {
        const char* name;
        LabelDef label;
        std::string text;
        glm::vec2 box;
        float scale;   // label units per font unit
        size_t lines;  // distinct rows of glyphs
    } cases[] = {
        {"fits as it is", label_of(20), "AA AA", {200, 40}, 1.0f, 1},
        {"wraps at the largest whole size", label_of(20), "AA AA AA", {50, 100}, 1.0f, 2},
        {"a line without spaces shrinks to a whole size", label_of(20), "AAAA", {30, 40}, 15.0f / 20.0f, 1},
        {"no whole size fits: uniform", label_of(20), "AAAA", {30, 0.4f}, 0.4f / 20.0f, 1},
        {"one line at most never wraps",
         [] {
             LabelDef l = label_of(20);
             l.max_lines = 1;
             return l;
         }(),
         "AA AA AA",
         {50, 100},
         50.0f / 70.0f,
         1},
        {"other overflows draw as built", label_of(20, 1), "AAAA", {30, 40}, 1.0f, 1},
        {"a huge size starts where the box's height allows", label_of(1e9f), "A", {1000, 40}, 2.0f, 1},
        {"a huge size in a huge box", label_of(1e9f), "AAAA", {30, 1e9f}, 15.0f / 20.0f, 1},
        {"a huge size in a huge box, wrapped", label_of(1e9f), "AAAA AAAA AAAA", {30, 1e9f}, 15.0f / 20.0f, 3},
        {"far above the fitting size", label_of(300), "AAAA", {30, 1e9f}, 15.0f / 20.0f, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<GlyphQuad> quads = layout_label(test.label, font, test.text, box_of(test.box));
        ASSERT_FALSE(quads.empty());
        EXPECT_NEAR(drawn_scale(quads), test.scale, 1e-4f);
        std::vector<float> rows;
        for (const GlyphQuad& q : quads) {
            // Exact comparison works because glyphs on one line share the same y, and these labels
            // have neither copies nor bands that would add rows.
            if (std::find(rows.begin(), rows.end(), q.at.y) == rows.end()) rows.push_back(q.at.y);
        }
        EXPECT_EQ(rows.size(), test.lines);
    }
}

TEST(LayoutLabel, AlignmentCentringAndEffects) {
    const FontDef font = label_test_font();
    // Centred: free space 100 - 30 = 70 (even) in a box of 100: no half-unit shift; glyph x offset 1.
    LabelDef centred = label_of(20);
    centred.align = 2;
    EXPECT_FLOAT_EQ(layout_label(centred, font, "AAA", box_of({100, 40})).front().at.x, 35.0f + 1.0f);
    // Free space 101 - 30 = 71 (odd) beside an odd box: no shift; 100 - 31 (B is 11) = 69 beside 100: 0.5 more.
    EXPECT_FLOAT_EQ(layout_label(centred, font, "AAA", box_of({101, 40})).front().at.x, 35.5f + 1.0f);
    EXPECT_FLOAT_EQ(layout_label(centred, font, "AAB", box_of({100, 40})).front().at.x, 34.5f + 0.5f + 1.0f);

    // A shadow copy comes first, below the glyph, in the effect colour with the panel's alpha.
    LabelDef shadow = label_of(20);
    shadow.effect = 1;
    shadow.effect_dist = {1.0f, 1.0f};
    shadow.effect_color = {0, 0, 0, 0.5f};
    LabelBox box = box_of({100, 40});
    box.panel_alpha = 0.5f;
    const std::vector<GlyphQuad> quads = layout_label(shadow, font, "A", box);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].z, 0);
    // The effect's alpha of 0.5 times the panel's 0.5. The glyph itself keeps `base` unchanged, so
    // the panel's alpha is not applied to that colour here.
    EXPECT_EQ(quads[0].color, glm::vec4(0, 0, 0, 0.25f));
    EXPECT_EQ(quads[0].at, quads[1].at + glm::vec2(1, 1));
    EXPECT_EQ(quads[1].color, base);
    // Position and size as fractions of the 100 x 50 page: 8 / 100 and 10 / 50.
    EXPECT_EQ(quads[1].rect, (std::array<float, 4>{0.0f, 0.0f, 0.08f, 0.2f}));

    LabelDef outline = label_of(20);
    outline.effect = 3;
    // Eight copies around the glyph plus the glyph itself. Effect 2 makes four copies, hence five
    // quads.
    EXPECT_EQ(layout_label(outline, font, "A", box).size(), 9u);
    outline.effect = 2;
    EXPECT_EQ(layout_label(outline, font, "A", box).size(), 5u);
}

TEST(LayoutLabel, GradientBandsTintQuartersOfTheGlyph) {
    const FontDef font = label_test_font();
    LabelDef label = label_of(20);
    label.gradient = true;
    label.gradient_top = {1, 1, 1, 1};
    label.gradient_bottom = {0, 0, 0, 1};
    LabelBox box = box_of({100, 40});
    // White leaves the gradient's own colours visible in the quads.
    box.base = glm::vec4(1.0f);
    const std::vector<GlyphQuad> quads = layout_label(label, font, "A", box);
    ASSERT_EQ(quads.size(), 4u);
    // Each band takes the colour at its middle: the first lies an eighth of the way down, so 1 -
    // 0.125, and the last seven eighths down.
    EXPECT_FLOAT_EQ(quads[0].color.r, 0.875f);
    EXPECT_FLOAT_EQ(quads[3].color.r, 0.125f);
    EXPECT_FLOAT_EQ(quads[1].at.y - quads[0].at.y, 2.5f);
    // The third of four bands, each 2.5 high, starts 5 pixels down the glyph. Its texture
    // rectangle has to move along with its position, or the letter would be cut up.
    EXPECT_FLOAT_EQ(quads[2].rect[1], 5.0f / 50.0f);
    EXPECT_FLOAT_EQ(quads[2].rect[3], 2.5f / 50.0f);
}

}  // namespace
}  // namespace brickfire::ngui
