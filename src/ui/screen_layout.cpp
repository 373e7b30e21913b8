/*
 * Computes where the nodes of a screen lie, in virtual units with the origin at the centre and y
 * upwards, and converts the result to window pixels. screen_frame must come first, as it fixes the
 * scale and the virtual size that anchors and pixel_rect rely on. layout_screen then fills one box
 * per node, parents before children, from position, scale, size and anchors. Drawing order and
 * visibility come separately from node_look and hit_z, which walk up the parents and need no
 * boxes.
 */
#include "src/ui/screen_layout.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "src/ui/screen_ops.hpp"

namespace brickfire::ngui {

namespace {

constexpr float default_virtual_height = 768.0f;

// A node's parent when it names an earlier node (always so for a loaded screen).
std::optional<uint64_t> parent_of(const NguiScreen& screen, uint64_t node) {
    const std::optional<uint64_t> parent = screen.nodes[node].parent;
    // Accepting earlier nodes alone means that a parent's box is already computed in the current
    // pass, and that a walk up the parents must end because the index falls at each step.
    return parent && *parent < node ? parent : std::nullopt;
}

// The low and high edges of what an anchor side follows, on one axis (0 x, 1 y).
struct Span {
    float lo = 0.0f;
    float hi = 0.0f;
};

Span screen_span(const ScreenFrame& frame, int axis) {
    // A virtual height of 768 gives -384 to 384.
    const float half = (axis == 0 ? frame.virtual_width : frame.virtual_height) * 0.5f;
    return {-half, half};
}

Span target_span(const NguiScreen& screen, const std::vector<NodeBox>& boxes, const ScreenFrame& frame,
                 const std::optional<uint64_t>& target, int axis) {
    // Without a usable target the anchor follows the screen edges.
    if (!target || !screen.has_node(*target)) {
        return screen_span(frame, axis);
    }
    const NodeBox& box = boxes[*target];
    if (box.has_rect) {
        return axis == 0 ? Span{box.x_min, box.x_max} : Span{box.y_min, box.y_max};
    }
    const NodeDef& node = screen.nodes[*target];
    if (node.panel && node.panel->clipping != 0) {
        const float scale = axis == 0 ? box.scale_x : box.scale_y;
        // The clip holds centre x, centre y, width and height in the panel's own units. With
        // position 100, scale 2, clip centre 10 and width 50, the middle is 120 and the span 70 to
        // 170. The min and max below keep the order right under a negative scale.
        const float centre = (axis == 0 ? box.pos_x : box.pos_y) + scale * node.panel->clip[axis];
        const float half = scale * node.panel->clip[2 + axis] * 0.5f;
        return {std::min(centre - half, centre + half), std::max(centre - half, centre + half)};
    }
    if (node.panel || node.root) {
        return screen_span(frame, axis);
    }
    // A target without a rectangle is a single point, so the anchor's relative part adds nothing
    // and its absolute offset alone moves the side.
    const float at = axis == 0 ? box.pos_x : box.pos_y;
    return {at, at};
}

void order(float& low, float& high) {
    if (low > high) {
        std::swap(low, high);
    }
}

// Both sides when both are anchored, one side and the extent when one is, else unchanged.
void combine(const std::optional<float>& low_side, const std::optional<float>& high_side, float extent, float& low,
             float& high) {
    if (low_side && high_side) {
        low = *low_side;
        high = *high_side;
    } else if (low_side) {
        low = *low_side;
        high = *low_side + extent;
    } else if (high_side) {
        high = *high_side;
        low = *high_side - extent;
    }
}

void lay_out_node(const NguiScreen& screen, const ScreenFrame& frame, MeasureWidget measure,
                  std::vector<NodeBox>& boxes, uint64_t i) {
    const NodeDef& node = screen.nodes[i];
    const std::optional<uint64_t> parent = parent_of(screen, i);
    NodeBox box;
    float parent_scale_x = 1.0f;
    float parent_scale_y = 1.0f;
    box.scale_x = 1.0f;
    box.scale_y = 1.0f;
    // A root keeps position 0 and scale 1 even under a parent, though the branch below still takes
    // the parent's scale for anchor offsets.
    if (parent && !node.root) {
        const NodeBox& up = boxes[*parent];
        parent_scale_x = up.scale_x;
        parent_scale_y = up.scale_y;
        const auto local = screen.positions.find(i);
        // A position set at run time replaces the layout's one. It is scaled by the parent: parent
        // at 100 with scale 2 and local 10 gives 120.
        const glm::vec2 at = local != screen.positions.end() ? local->second : glm::vec2(node.pos[0], node.pos[1]);
        box.pos_x = up.pos_x + at.x * up.scale_x;
        box.pos_y = up.pos_y + at.y * up.scale_y;
        box.scale_x = node.scale[0] * up.scale_x;
        box.scale_y = node.scale[1] * up.scale_y;
    } else if (parent) {
        parent_scale_x = boxes[*parent].scale_x;
        parent_scale_y = boxes[*parent].scale_y;
    }
    // Without a widget there is no rectangle, but position and scale are stored because children
    // build on them.
    if (!node.widget) {
        boxes[i] = box;
        return;
    }
    const WidgetDef& widget = *node.widget;
    const auto sized = screen.sizes.find(i);
    glm::vec2 size = sized != screen.sizes.end() ? sized->second : glm::vec2(widget.w, widget.h);
    if (measure != nullptr) {
        // The measurer may decline by returning nothing, which keeps the set or authored size.
        size = measure(screen, i, size).value_or(size);
    }
    const glm::vec2 pivot = pivot_fractions(widget.pivot);
    const float extent_x = size.x * box.scale_x;
    const float extent_y = size.y * box.scale_y;
    // The pivot point stays on the node's position: extent 100, pivot 0.5 and position 20 give -30
    // to 70. A negative scale turns the edges round, hence the ordering below.
    box.x_min = box.pos_x - extent_x * pivot.x;
    box.x_max = box.x_min + extent_x;
    box.y_min = box.pos_y - extent_y * pivot.y;
    box.y_max = box.y_min + extent_y;
    order(box.x_min, box.x_max);
    order(box.y_min, box.y_max);
    if (!widget.anchors.empty()) {
        std::optional<float> sides[4];  // left, right, bottom, top
        constexpr std::string_view names[4] = {"left", "right", "bottom", "top"};
        for (int side = 0; side < 4; ++side) {
            const auto anchor = widget.anchors.find(std::string(names[side]));
            if (anchor == widget.anchors.end()) {
                continue;
            }
            // Sides 0 and 1 lie on the x axis, 2 and 3 on the y axis.
            const int axis = side / 2;
            const Span span = target_span(screen, boxes, frame, anchor->second.target, axis);
            const float scale = axis == 0 ? parent_scale_x : parent_scale_y;
            // The relative part picks a point along the target and the offset is scaled by the
            // parent, not by the node's own scale. A span of -400 to 400 with relative 1, offset
            // -10 and scale 1 gives 390.
            sides[side] = span.lo + anchor->second.rel * (span.hi - span.lo) + anchor->second.abs * scale;
        }
        combine(sides[0], sides[1], extent_x, box.x_min, box.x_max);
        combine(sides[2], sides[3], extent_y, box.y_min, box.y_max);
        // Mode 2 keeps the height and mode 1 the width, and the other extent is fitted around the
        // pivot. With x from 0 to 100, height 30, ratio 2 and pivot 0.5, the width becomes 60 and
        // x runs from 20 to 80. This applies to anchored widgets alone.
        if (widget.aspect && widget.aspect->mode == 2) {
            const float width = widget.aspect->ratio * (box.y_max - box.y_min);
            box.x_min = box.x_min + pivot.x * (box.x_max - box.x_min) - pivot.x * width;
            box.x_max = box.x_min + width;
        } else if (widget.aspect && widget.aspect->mode == 1) {
            const float height = (box.x_max - box.x_min) / std::max(widget.aspect->ratio, 0.001f);
            box.y_min = box.y_min + pivot.y * (box.y_max - box.y_min) - pivot.y * height;
            box.y_max = box.y_min + height;
        }
        // Anchors may have moved the rectangle, so the position is taken from it again; children
        // would otherwise be placed from the old point.
        box.pos_x = box.x_min + pivot.x * (box.x_max - box.x_min);
        box.pos_y = box.y_min + pivot.y * (box.y_max - box.y_min);
    }
    box.has_rect = true;
    boxes[i] = box;
}

}  // namespace

ScreenFrame screen_frame(const NguiScreen& screen, glm::vec2 window) {
    ScreenFrame frame;
    frame.window = window;
    frame.virtual_height = default_virtual_height;
    const auto root = std::find_if(screen.nodes.begin(), screen.nodes.end(), [](const NodeDef& n) { return n.root; });
    // A height that is zero, negative or not finite leaves the default in place. The first root in
    // the list decides.
    if (root != screen.nodes.end() && std::isfinite(root->root->manual_height) && root->root->manual_height > 0.0f) {
        frame.virtual_height = root->root->manual_height;
    }
    // The scale comes from the height alone, and the width follows the window: 1920 by 1080 with a
    // virtual height of 720 gives a scale of 1.5 and a virtual width of 1280. A window of zero
    // height gives width 0 instead of a division by zero.
    frame.k = window.y / frame.virtual_height;
    frame.virtual_width = frame.k > 0.0f ? window.x / frame.k : 0.0f;
    return frame;
}

std::vector<NodeBox> layout_screen(const NguiScreen& screen, const ScreenFrame& frame, MeasureWidget measure) {
    std::vector<NodeBox> boxes(screen.nodes.size());
    // An anchor may follow a later node, whose box is not yet filled in the first pass. If node 2
    // follows node 5, the second pass lets it read the box that the first pass computed for 5.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
            lay_out_node(screen, frame, measure, boxes, i);
        }
    }
    return boxes;
}

glm::vec2 pivot_fractions(uint64_t pivot) {
    constexpr float columns[3] = {0.0f, 0.5f, 1.0f};
    constexpr float rows[3] = {1.0f, 0.5f, 0.0f};
    // Pivots count row by row from the top left: 0 gives (0, 1), 4 the centre and 8 gives (1, 0).
    // Larger numbers stay in the bottom row, so the index remains in range.
    return {columns[pivot % 3], rows[std::min<uint64_t>(pivot / 3, 2)]};
}

engine::ui::Rect pixel_rect(const ScreenFrame& frame, float x_min, float y_min, float x_max, float y_max) {
    const float half_width = frame.virtual_width * 0.5f;
    const float half_height = frame.virtual_height * 0.5f;
    float left = (half_width + x_min) * frame.k;
    float right = (half_width + x_max) * frame.k;
    // Pixels count downwards, so the upper virtual edge becomes the top: with height 720 and scale
    // 1.5, y 360 maps to 0 and y 0 to 540.
    float top = (half_height - y_max) * frame.k;
    float bottom = (half_height - y_min) * frame.k;
    // Anchored sides can cross, which leaves a box with its low edge above its high one; sorting
    // here gives a proper rectangle.
    order(left, right);
    order(top, bottom);
    return {{left, top}, {right, bottom}};
}

engine::ui::Rect pixel_rect(const ScreenFrame& frame, const NodeBox& box) {
    return pixel_rect(frame, box.x_min, box.y_min, box.x_max, box.y_max);
}

NodeLook node_look(const NguiScreen& screen, uint64_t node) {
    NodeLook look;
    if (!screen.has_node(node)) {
        return look;
    }
    look.active = is_active(screen, node);
    // The walk starts at the node itself. Alphas multiply along the way, so 0.5 inside 0.5 gives
    // 0.25, but the depth comes from the nearest panel alone.
    for (std::optional<uint64_t> at = node; at; at = parent_of(screen, *at)) {
        if (const std::optional<PanelDef>& panel = screen.nodes[*at].panel) {
            look.panel_alpha *= panel->alpha;
            if (!look.has_panel) {
                look.has_panel = true;
                look.panel_depth = panel->depth;
            }
        }
    }
    const std::optional<WidgetDef>& widget = screen.nodes[node].widget;
    // Panel alpha plays no part here: a widget under a fully transparent panel still counts as
    // visible.
    look.visible = look.active && widget && widget->enabled && widget->color[3] > 0.0f;
    // Each panel depth is worth 1000 steps, so panel 2 with widget depth 15 gives 2015. The 64-bit
    // sum cannot overflow before it is clamped.
    const int64_t z = int64_t(widget ? widget->depth : 0) + 1000 * int64_t(look.panel_depth);
    look.z = int32_t(std::clamp<int64_t>(z, INT32_MIN, INT32_MAX));
    return look;
}

int32_t hit_z(const NguiScreen& screen, uint64_t node) {
    const NodeLook look = node_look(screen, node);
    // The widget's own depth is left out, so hit areas at one panel depth share one level. Panel 2
    // gives 2900, above its widgets of depth below 900 and under panel 3's widgets of depth 0.
    const int64_t z = 1000 * int64_t(look.panel_depth) + 900;
    return int32_t(std::clamp<int64_t>(z, INT32_MIN, INT32_MAX));
}

}  // namespace brickfire::ngui
