#pragma once
// Text shaped once in unbroken lines (one per line feed), with the word boundaries that let
// layout break it again to any width without shaping it anew.
#include <cstdint>
#include <glm/vec2.hpp>
#include <limits>
#include <vector>
#include "engine/ui/text.hpp"

namespace engine::ui {

// Written by the text module next to TextLayoutInfo; layout reads it to size text nodes and
// breaks it to the node's width.
struct ShapedText {
    // A run of glyphs that stays on one line: the word and the spaces before it.
    struct Word {
        uint32_t first_glyph = 0;  // range in `glyphs`
        uint32_t end_glyph = 0;
        float start = 0.0f;       // pen x where its ink begins (0 for the first word of a line)
        float end = 0.0f;         // pen x after its ink (after trailing spaces at a line's end)
        bool opens_line = false;  // first word of the text or after a line feed
    };
    std::vector<PositionedGlyph> glyphs;  // x along the unbroken line, y from the top of that line
    std::vector<Word> words;              // empty for empty text
    float line_height = 0.0f;
    Justify justify = Justify::Left;
    uint32_t atlas_page_size = 0;
};

inline constexpr float unbounded_width = std::numeric_limits<float>::infinity();

// The size of the text broken to lines no wider than `max_width` physical px (a word wider
// than that keeps a line of its own and sticks out).
glm::vec2 wrapped_size(const ShapedText& text, float max_width);

// The glyphs broken to `max_width` and justified against the widest line.
TextLayoutInfo wrap_text(const ShapedText& text, float max_width);

}  // namespace engine::ui
