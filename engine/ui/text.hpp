#pragma once
// Text nodes: what to write and how (components the program sets), and the laid-out glyphs the
// text module computes from them (TextLayoutInfo, read by drawing and by code that needs the
// text's size).
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <string>
#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it
#include <vector>
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/ui/font.hpp"

namespace engine::ui {

// The text of a node; "\n" starts a new line.
struct Text {
    std::string value;
};

// The font and its size in logical pixels. An empty handle means the bundled default font.
struct TextFont {
    asset::Handle<Font> font;
    float font_size = 20.0f;
};

// sRGB-encoded RGBA, alpha not premultiplied.
struct TextColor {
    glm::vec4 color{1.0f};
};

enum class Justify : uint8_t { Left, Center, Right };

// How lines are placed against the widest one.
struct TextLayout {
    Justify justify = Justify::Left;
};

// A copy of the text drawn beneath it, moved by `offset` logical pixels.
struct TextShadow {
    glm::vec2 offset{4.0f, 4.0f};
    glm::vec4 color{0.0f, 0.0f, 0.0f, 0.75f};
};

// One glyph ready to draw: its quad relative to the node's content box (physical pixels) and
// its place in a glyph atlas page.
struct PositionedGlyph {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    asset::Handle<asset::Image> page;  // weak: the atlas owns the page
    glm::uvec2 atlas_origin{0};
};

// The shaped text of a node. Written by the text module and by layout, which breaks lines to the
// node's width; `size` is the laid-out size in physical pixels (multiply by
// ComputedNode::inverse_scale_factor for logical pixels).
struct TextLayoutInfo {
    std::vector<PositionedGlyph> glyphs;
    glm::vec2 size{0.0f};
    uint32_t atlas_page_size = 0;
    float wrap_width = std::numeric_limits<float>::infinity();  // lines broken to it; infinity: at line feeds only
};

}  // namespace engine::ui
