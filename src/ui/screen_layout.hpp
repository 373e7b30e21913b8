#pragma once
// The geometry of a screen: every node's place, scale and widget rectangle in virtual units, and
// the pixel rectangles the engine's UI nodes take. Virtual units put the origin at the window's
// centre with y up; the virtual height is the root's manual height, the virtual width follows the
// window's shape. Pure computation over a screen record: the screen builder writes the results
// into entities.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ui/node.hpp"
#include "src/ui/screen.hpp"

namespace brickfire::ngui {

// The virtual frame of one build of a screen in a window of `window` logical pixels.
struct ScreenFrame {
    glm::vec2 window{0.0f};       // W, H
    float virtual_height = 0.0f;  // M
    float k = 0.0f;               // pixels per virtual unit, H / M
    float virtual_width = 0.0f;   // W / k
};

// M is the `manual_height` of the first node with a root, 768 without one or when that height is
// not a finite positive number.
ScreenFrame screen_frame(const NguiScreen& screen, glm::vec2 window);

// One node after a layout pass.
struct NodeBox {
    bool has_rect = false;  // the node has a widget and its rectangle was computed
    float x_min = 0.0f, y_min = 0.0f, x_max = 0.0f, y_max = 0.0f;
    float pos_x = 0.0f, pos_y = 0.0f;
    float scale_x = 0.0f, scale_y = 0.0f;
};

// A widget's size before anchoring, for nodes whose labels size themselves; none keeps the
// widget's (or the size override's) own.
using MeasureWidget = std::optional<glm::vec2> (*)(const NguiScreen& screen, uint64_t node, glm::vec2 size);

// Two layout passes over every node in file order (the second lets anchors and parents that
// name later nodes see the first pass's results).
std::vector<NodeBox> layout_screen(const NguiScreen& screen, const ScreenFrame& frame, MeasureWidget measure = nullptr);

// Pivot fractions of a widget: x from the left, y from the bottom.
glm::vec2 pivot_fractions(uint64_t pivot);

// The pixel rectangle (from the window's top-left corner, y down) of a virtual rectangle.
engine::ui::Rect pixel_rect(const ScreenFrame& frame, float x_min, float y_min, float x_max, float y_max);
engine::ui::Rect pixel_rect(const ScreenFrame& frame, const NodeBox& box);

// What a node's visual shows of its state.
struct NodeLook {
    bool active = false;       // the node and all its ancestors are active
    bool visible = false;      // active, with an enabled widget whose colour is not transparent
    float panel_alpha = 1.0f;  // product of the alphas of the panels on the node and above it
    int32_t panel_depth = 0;   // depth of the nearest panel, the node's own first; 0 without one
    bool has_panel = false;
    int32_t z = 0;  // widget depth + 1000 x the nearest panel's depth
};
NodeLook node_look(const NguiScreen& screen, uint64_t node);

// The stacking value of a hit area: 1000 x the nearest panel's depth + 900.
int32_t hit_z(const NguiScreen& screen, uint64_t node);

}  // namespace brickfire::ngui
