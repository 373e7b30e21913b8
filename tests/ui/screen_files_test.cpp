/*
 * Parses the side files of a screen from literal texts: atlases, fonts, filters and strings, each
 * with accepted and refused input. One rule runs through them: a name chosen by the file's author
 * may repeat and the later entry wins, while a repeated fixed key such as `png` is an error. The
 * last test is a table for nine_slice_borders_only, which decides from a sprite definition and its
 * atlas record whether the centre is left out. The tests use plain functions and share no state.
 */
#include "src/ui/screen_files.hpp"

#include <string>

#include <gtest/gtest.h>

namespace brickfire::ngui {
namespace {

TEST(AtlasFile, SpritesOfAnyLengthAndTheLaterOfARepeatedName) {
    // The second "a" has five numbers and replaces the first entry whole; nothing of the four
    // earlier numbers stays. The unknown key "extra" is skipped.
    const auto atlases = read_atlases_file(R"({"Main": {"png": "main.png", "extra": 1, "sprites": {
        "a": [1, 2, 3, 4], "b": [0, 0, 8, 8, 2, 2, 2, 2, 0, 0, 0, 0, 1], "a": [5, 6, 7, 8, 1]}}})");
    ASSERT_TRUE(atlases.ok()) << atlases.error();
    const AtlasDef& main = atlases->at("Main");
    EXPECT_EQ(main.png, "main.png");
    EXPECT_EQ(main.sprites.at("a"), (std::vector<float>{5, 6, 7, 8, 1}));
    EXPECT_EQ(main.sprites.at("b").size(), 13u);
}

TEST(AtlasFile, BrokenFilesAreRefused) {
    // The texts fail for a missing png, a png given twice, a string among the numbers and a list
    // at the top level.
    for (const char* text : {R"({"Main": {"sprites": {}}})", R"({"Main": {"png": "a.png", "png": "b.png",
                                                                           "sprites": {}}})",
                             R"({"Main": {"png": "a.png", "sprites": {"a": [1, "2"]}}})", "[]"}) {
        EXPECT_FALSE(read_atlases_file(text).ok()) << text;
    }
}

TEST(FontFile, KeepsFileOrderPageDefaultAndDecimalGlyphKeys) {
    // "Zed" comes twice, with "Alpha" in between. It keeps its first place in the list but takes
    // all its content from the second entry, so the font that is kept has z2.png and no glyphs.
    const auto file = read_fonts_file(R"({
        "Zed": {"png": "z.png", "size": 20, "glyphs": {"65": [0, 0, 10, 12, 1, 2, 11]}},
        "Alpha": {"png": "a.png", "size": 32.5, "page": [256, 128], "glyphs": {
            "97": [1, 1, 1, 1, 0, 0, 1], "065": [9, 9, 9, 9, 9, 9, 9], "+66": [9, 9, 9, 9, 9, 9, 9],
            "x": [9, 9, 9, 9, 9, 9, 9], "97": [2, 2, 2, 2, 0, 0, 2]}},
        "Zed": {"png": "z2.png", "size": 16, "page": null, "glyphs": {}}})");
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(file->fonts.size(), 2u);
    EXPECT_EQ(file->fonts[0].first, "Zed");
    EXPECT_EQ(file->fonts[0].second.png, "z2.png");
    // A null page counts as none, and page_size then falls back to 1024 by 1024.
    EXPECT_EQ(file->fonts[0].second.page_size(), (Vec2{1024, 1024}));
    const FontDef& alpha = file->fonts[1].second;
    EXPECT_EQ(file->fonts[1].first, "Alpha");
    EXPECT_EQ(alpha.size, 32.5f);
    EXPECT_EQ(alpha.page_size(), (Vec2{256, 128}));
    // Keys not written as a lookup writes them can never be found and are not kept.
    ASSERT_EQ(alpha.glyphs.by_code_point.size(), 1u);
    // Of the two entries for 97 the later one is kept, so its first number is 2.
    EXPECT_EQ(alpha.glyphs.by_code_point.at(97)[0], 2.0f);
}

TEST(FontFile, BrokenFilesAreRefused) {
    // A glyph needs exactly seven numbers. The second text has eight under the key "x", which
    // would be dropped anyway, so the length is checked even for glyphs that are not kept.
    for (const char* text : {
             R"({"F": {"png": "f.png", "size": 20, "glyphs": {"65": [0, 0, 10, 12, 1, 2]}}})",
             R"({"F": {"png": "f.png", "size": 20, "glyphs": {"x": [0, 0, 10, 12, 1, 2, 3, 4]}}})",
             R"({"F": {"png": "f.png", "size": 20, "page": [512], "glyphs": {}}})",
             R"({"F": {"png": "f.png", "glyphs": {}}})",
             R"({"F": {"png": "f.png", "size": "20", "glyphs": {}}})",
         }) {
        EXPECT_FALSE(read_fonts_file(text).ok()) << text;
    }
}

TEST(FiltersFile, IntegersOnlyAndTheLaterOfARepeatedName) {
    const auto filters = read_filters_file(R"({"a.png": 0, "b.png": 1, "a.png": 2})");
    ASSERT_TRUE(filters.ok()) << filters.error();
    EXPECT_EQ(filters->at("a.png"), 2);
    EXPECT_EQ(filters->at("b.png"), 1);
    EXPECT_FALSE(read_filters_file(R"({"a.png": 0.5})").ok());
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. It must be refused,
    // since wrapping round would turn it into 0, a valid filter value.
    EXPECT_FALSE(read_filters_file(R"({"a.png": 4294967296})").ok());
}

TEST(StringsFile, TextToText) {
    const auto strings = read_strings_file(R"({"Play": "Start", "Key_1": "Quit \u00e9"})");
    ASSERT_TRUE(strings.ok()) << strings.error();
    EXPECT_EQ(strings->at("Key_1"), "Quit \xc3\xa9");
    EXPECT_FALSE(read_strings_file(R"({"Play": 3})").ok());
}

// One row of the table: the sprite's type and centre setting, the numbers of its atlas record and
// the expected answer.
struct BorderCase {
    int32_t type;
    bool fill_center;
    std::vector<float> record;
    bool borders_only;
};

TEST(NineSliceBordersOnly, TypeBordersCentreAndFlag) {
    // The borders are the numbers at positions 4 to 7. The record has twelve numbers, so the value
    // pushed below becomes the thirteenth, which is where the flag is read.
    const std::vector<float> borders_12{0, 0, 16, 16, 4, 4, 4, 4, 0, 0, 0, 0};
    std::vector<float> flag_on = borders_12;
    flag_on.push_back(1.0f);
    std::vector<float> flag_half = borders_12;
    flag_half.push_back(0.5f);
    // The flag counts only in that thirteenth place: the row whose ninth number is 1 has zero
    // borders and stays false. Borders are judged by their sum, so 2 and -2 cancel out to none.
    // Types other than 1 and 4 give false even with borders and the flag set.
    const BorderCase cases[] = {
        {1, false, {0, 0, 16, 16}, false},                             // too short to be sliced at all
        {1, false, {0, 0, 16, 16, 4, 4, 4, 4}, true},                  // no centre asked for
        {4, false, {0, 0, 16, 16, 4, 4, 4, 4}, true},                  // drawn as sliced too
        {1, true, borders_12, false},                                  // centre wanted, no flag
        {1, true, flag_on, true},                                      // the flag overrides the centre
        {1, true, flag_half, false},                                   // the flag is set only above 0.5
        {1, false, {0, 0, 16, 16, 0, 0, 0, 0, 1}, false},              // no borders
        {4, false, {0, 0, 16, 16, 2, -2, 0, 0}, false},                // borders adding up to 0
        {0, false, {0, 0, 16, 16, 4, 4, 4, 4}, false},                 // simple
        {2, false, {0, 0, 16, 16, 4, 4, 4, 4}, false},                 // tiled
        {3, false, {0, 0, 16, 16, 4, 4, 4, 4, 0, 0, 0, 0, 1}, false},  // filled
    };
    for (const BorderCase& c : cases) {
        SpriteDef sprite;
        sprite.type = c.type;
        sprite.fill_center = c.fill_center;
        // The message repeats the inputs because the rows have no names, and a failure could not
        // be traced to its row otherwise.
        EXPECT_EQ(nine_slice_borders_only(sprite, c.record), c.borders_only)
            << "type " << c.type << ", fill_center " << c.fill_center << ", " << c.record.size() << " numbers";
    }
}

}  // namespace
}  // namespace brickfire::ngui
