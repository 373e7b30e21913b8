#pragma once
// The small files beside a screen's node list: atlases.json (sprite atlases), fonts.json (bitmap
// fonts), filters.json (images sampled without smoothing), and the shared English texts of
// ui/strings_en-gb.json. They read by the rules of the node list: exact keys, unknown keys
// skipped, a repeated key in a record or a missing required key or a value of the wrong type
// rejects the file; in a table a repeated key keeps its later value.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/result.hpp"
#include "src/core/json_record.hpp"
#include "src/ui/layout_file.hpp"

namespace brickfire::ngui {

// One sprite atlas: a page image cut into named rectangles. A sprite record is a list of numbers
// in page pixels (origin top-left, y down) by position: x, y, width, height; borders left, right,
// top, bottom; paddings left, right, top, bottom; a flag (set above 0.5). Records may be shorter.
struct AtlasDef {
    std::string png;  // page image in the screen folder
    std::unordered_map<std::string, std::vector<float>> sprites;
};

// A glyph in page pixels at the font's design size: x, y, width, height of its rectangle
// (origin top-left, y down), x and y offset from the pen, advance of the pen.
using Glyph = std::array<float, 7>;

// Glyphs by code point. The file's keys are code points written in decimal; a key in any other
// form (leading zero, sign, not a number) can never be looked up and is not kept, though its
// record must still be well formed.
struct GlyphTable {
    std::unordered_map<uint32_t, Glyph> by_code_point;
};

// One bitmap font.
struct FontDef {
    std::string png;           // page image in the screen folder
    float size = 0.0f;         // design size in pixels, the size the glyph metrics are for
    std::optional<Vec2> page;  // page width and height in pixels; none: 1024 by 1024
    GlyphTable glyphs;

    // The page size, 1024 by 1024 unless given.
    Vec2 page_size() const { return page.value_or(Vec2{1024.0f, 1024.0f}); }
};

// fonts.json: the fonts in file order; a name given twice keeps its first place and its later
// definition.
struct FontFile {
    std::vector<std::pair<std::string, FontDef>> fonts;
};

void describe(json::Fields<AtlasDef>& f);
void describe(json::Fields<FontDef>& f);

engine::Result<std::map<std::string, AtlasDef>> read_atlases_file(std::string_view text);
engine::Result<FontFile> read_fonts_file(std::string_view text);
// Image name to sampling code; 0 asks for nearest-neighbour sampling.
engine::Result<std::unordered_map<std::string, int32_t>> read_filters_file(std::string_view text);
// Localisation key or source text to the English text shown instead.
engine::Result<std::unordered_map<std::string, std::string>> read_strings_file(std::string_view text);

// True when a sliced sprite (type 1 or 4) is drawn as its eight border cells without the centre:
// its record has at least eight numbers with borders adding up to more than 0, and either
// `fill_center` is off or the record has a thirteenth number above 0.5.
bool nine_slice_borders_only(const SpriteDef& sprite, const std::vector<float>& record);

}  // namespace brickfire::ngui

namespace brickfire::json {

template <>
void decode<ngui::GlyphTable>(const Value& value, ngui::GlyphTable& out);
template <>
Value encode<ngui::GlyphTable>(const ngui::GlyphTable& value);
template <>
void decode<ngui::FontFile>(const Value& value, ngui::FontFile& out);

}  // namespace brickfire::json
