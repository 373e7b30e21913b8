#pragma once
// Labels in the screens' bitmap fonts: colour markup, lines, wrapping at spaces, shrinking to fit
// the widget, alignment, and the glyph quads (with shadow or outline copies and gradient bands)
// that a label's visual entity carries. Pure computation: the screen builder spawns the quads.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "src/ui/layout_file.hpp"
#include "src/ui/screen_files.hpp"

namespace brickfire::ngui {

struct ColoredChar {
    uint32_t code = 0;
    glm::vec4 color{1.0f};  // gamma-encoded
};

// The characters of `text` with their colours: "[rrggbb]" pushes a colour (opaque), "[-]" pops
// one (never `base`), the style tags b, i, u, s, c, sub, sup and url (also closing, and
// "url=..." links) vanish; any other "[" is a character.
std::vector<ColoredChar> parse_bbcode(std::string_view text, const glm::vec4& base);

// A font the labels can use: a positive design size and page size.
bool font_usable(const FontDef& font);

// The glyph of `code`, or of its upper-case letter when a lower-case ASCII letter is missing.
const Glyph* find_glyph(const FontDef& font, uint32_t code);

struct PlacedGlyph {
    ColoredChar ch;
    const Glyph* glyph = nullptr;
    float pen_x = 0.0f;  // font units
};
struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0.0f;  // font units
};

// Lines split at line feeds; characters without a glyph take no space.
std::vector<TextLine> build_lines(const std::vector<ColoredChar>& text, const FontDef& font, float spacing_x);

// `line` broken at spaces into lines no wider than `width` where a space allows it.
std::vector<TextLine> wrap_line(const TextLine& line, float width);

// The widget size of a label that takes its text's size (width and height rounded, at least 2,
// made even); none without a usable font.
std::optional<glm::vec2> measure_label(const LabelDef& label, const FontDef* font, std::string_view text);

// One quad of a laid-out label, in pixels from the top-left corner of the label's box.
struct GlyphQuad {
    glm::vec2 at{0.0f};
    glm::vec2 size{0.0f};
    glm::vec4 color{1.0f};
    std::array<float, 4> rect{};  // part of the page: left, top, width, height as fractions
    int32_t z = 1;                // 0 for shadow and outline copies, 1 for the glyph
};

struct LabelBox {
    glm::vec2 pixels{0.0f};       // the widget's pixel width and height
    float pixel_scale = 1.0f;     // pixels per label unit
    glm::vec2 pivot{0.0f, 1.0f};  // pivot fractions of the widget (y from the bottom)
    glm::vec4 base{1.0f};         // widget colour, alpha times the panels' alpha
    float panel_alpha = 1.0f;
};

std::vector<GlyphQuad> layout_label(const LabelDef& label, const FontDef& font, std::string_view text,
                                    const LabelBox& box);

}  // namespace brickfire::ngui
