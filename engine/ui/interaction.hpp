#pragma once
// Pointer interaction with nodes: which nodes the cursor is over (respecting stacking,
// visibility, clipping and rotation), per-node None/Hovered/Pressed state and the cursor
// position relative to a node.
#include <cstdint>
#include <glm/vec2.hpp>
#include <optional>
#include <vector>
#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"

namespace engine::ui {

// A node's pointer state, kept by ui_focus and writable by code. Written only when it changes,
// so Changed<Interaction> sees real transitions.
enum class Interaction : uint8_t { None, Hovered, Pressed };

// How a node takes part in picking; a node without it blocks and can be hovered.
struct Pickable {
    bool should_block_lower = true;  // nodes below it under the cursor are not hovered
    bool is_hoverable = true;        // it can be hovered or pressed itself
    static constexpr Pickable ignore() { return {false, false}; }
};

// The cursor relative to the node: centre at 0, edges at ±0.5, y down, in the node's own
// (unrotated) frame. Kept whenever the cursor is in the window, also outside the node.
struct RelativeCursorPosition {
    std::optional<glm::vec2> normalized;
    bool mouse_over = false;  // the cursor is on the node's visible, unclipped area
    bool cursor_over() const { return mouse_over; }
};

// Whether `point` (physical pixels) lies on the node's visible, unclipped, rotated rectangle.
bool node_contains(const ecs::World& world, ecs::Entity entity, glm::vec2 point);

// The hoverable nodes under `point`, topmost first, up to and including the first node that
// blocks lower ones. Walks UiStack (so it sees the last layout).
std::vector<ecs::Entity> nodes_under(const ecs::World& world, glm::vec2 point);

// Updates Interaction and RelativeCursorPosition from the primary window's cursor and the left
// mouse button. Runs in PreUpdate after input collection, on the previous frame's layout.
void ui_focus(Sys& sys);

}  // namespace engine::ui
