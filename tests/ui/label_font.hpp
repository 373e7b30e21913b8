#pragma once
// A small bitmap font for label tests: design size 20 on a 100 x 50 page, capitals 8 x 10 with
// offsets (1, 2) and an advance of 10 (11 for B), and a space of advance 5 without a picture.

#include <cstdint>

#include "src/ui/screen_files.hpp"

namespace brickfire::ngui {

inline FontDef label_test_font() {
    FontDef font;
    font.png = "font.png";
    font.size = 20.0f;
    font.page = Vec2{100.0f, 50.0f};
    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        font.glyphs.by_code_point[c] = Glyph{float(c - 'A'), 0, 8, 10, 1, 2, c == 'B' ? 11.0f : 10.0f};
    }
    font.glyphs.by_code_point[' '] = Glyph{0, 0, 0, 0, 0, 0, 5};
    return font;
}

}  // namespace brickfire::ngui
