#pragma once
// UI nodes: the style a node asks for (`Node`), what layout made of it (`ComputedNode`), and the
// stacking and scale settings layout reads. Nodes form trees through ChildOf; a node without a
// parent node is laid out against the window.
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include "engine/ecs/entity.hpp"

namespace engine::ui {

// A length in logical pixels, a percentage of the parent's matching size, or none given.
struct Val {
    enum class Kind : uint8_t { Auto, Px, Percent } kind = Kind::Auto;
    float value = 0.0f;
    static constexpr Val px(float v) { return {Kind::Px, v}; }
    static constexpr Val percent(float v) { return {Kind::Percent, v}; }
    static constexpr Val automatic() { return {}; }
    bool is_auto() const { return kind == Kind::Auto; }
    // In physical pixels: `scale` turns logical into physical pixels, `base` is what 100% means.
    // None for Auto.
    std::optional<float> resolve(float base, float scale) const;
    // As resolve(), with Auto read as 0.
    float resolve_or_zero(float base, float scale) const { return resolve(base, scale).value_or(0.0f); }
};

// Four lengths, one per edge.
struct UiRect {
    Val left, right, top, bottom;
    static constexpr UiRect all(Val v) { return {v, v, v, v}; }
};

enum class Display : uint8_t { Flex, None };
enum class PositionType : uint8_t { Relative, Absolute };
enum class FlexDirection : uint8_t { Row, Column };
enum class FlexWrap : uint8_t { NoWrap, Wrap };
enum class JustifyContent : uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : uint8_t { Start, End, Center, Stretch };
enum class AlignSelf : uint8_t { Auto, Start, End, Center, Stretch };
enum class Overflow : uint8_t { Visible, Clip };

// The style of a node. Absolute nodes are placed against their parent's padding box by
// left/right/top/bottom; relative nodes flow in their parent's flex lines and are then moved by
// left/top (or right/bottom when left/top are Auto).
struct Node {
    Display display = Display::Flex;
    PositionType position_type = PositionType::Relative;
    Val left, right, top, bottom;
    Val width, height, max_width;
    UiRect padding, margin;
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    JustifyContent justify_content = JustifyContent::Start;
    AlignItems align_items = AlignItems::Stretch;
    AlignSelf align_self = AlignSelf::Auto;
    Val row_gap, column_gap;
    Overflow overflow = Overflow::Visible;
};

// An axis-aligned rectangle in physical pixels of the window.
struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    glm::vec2 center() const { return (min + max) * 0.5f; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    Rect intersect(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

// What layout made of a node, in physical pixels of the window. Written by layout only.
struct ComputedNode {
    Rect rect;                          // the node's border box
    glm::vec4 padding{0.0f};            // left, top, right, bottom
    std::optional<Rect> clip;           // the area descendants of clipping ancestors may draw in
    uint32_t stack_index = 0;           // place in the back-to-front drawing order
    float inverse_scale_factor = 1.0f;  // physical to logical pixels of the UI
    ecs::Entity target_camera;          // the camera whose target shows the node; none: the window
    glm::vec2 size() const { return rect.size(); }
    bool operator==(const ComputedNode&) const = default;
};

// Order among siblings: higher draws above; equal values keep child order.
struct ZIndex {
    int32_t value = 0;
};

// Takes the node (with its subtree) out of its parent's stacking and orders it among the roots
// by this value; roots without one count as 0.
struct GlobalZIndex {
    int32_t value = 0;
};

// On a root node: lay the tree out on, and draw it into, this camera's target (an image target
// shows UI that way) instead of the window.
struct UiTargetCamera {
    ecs::Entity camera;
};

// Leaves this node's rectangle at fractional pixels instead of snapping it to whole ones.
struct NoPixelRounding {};

// Multiplies every logical length of the UI (a resource; 1 when missing).
struct UiScale {
    float value = 1.0f;
};

// Turns a node about its centre (clockwise on screen for positive radians); picking follows it.
struct NodeRotation {
    float radians = 0.0f;
};

// Fills the node's rectangle; sRGB-encoded RGBA, alpha not premultiplied.
struct BackgroundColor {
    glm::vec4 color{0.0f};
};

}  // namespace engine::ui
