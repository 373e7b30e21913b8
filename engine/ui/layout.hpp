#pragma once
// Layout: turns the `Node` styles of every UI tree into `ComputedNode` rectangles in physical
// pixels, then orders the nodes for drawing and picking (`UiStack`).
#include <glm/vec2.hpp>
#include <optional>
#include <vector>
#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// The natural size of a node's content (text, an image), in physical pixels without padding.
// Used where the node's width or height is Auto. Written by the modules that measure content.
struct ContentSize {
    glm::vec2 size{0.0f};
};

// Every displayed node, back to front (a resource written by layout). Picking walks it from the
// back of the list, drawing from the front.
struct UiStack {
    std::vector<ecs::Entity> nodes;
};

// Lays out every tree of nodes against a window of `window_size` physical pixels (trees with a
// UiTargetCamera against that camera's image); `scale`
// turns logical UI pixels into physical ones (window scale factor times UiScale). Writes
// ComputedNode only where it changed. Nodes under a Display::None node get no place.
void compute_layout(ecs::World& world, glm::vec2 window_size, float scale);

// The drawing order of every displayed node: roots (and GlobalZIndex nodes) by global z, then
// depth first, siblings by ZIndex; equal values keep their order. Also writes stack_index.
void build_stack(ecs::World& world);

// The size of the image a camera draws into; none for a window camera or an image not loaded.
std::optional<glm::vec2> camera_target_size(const ecs::World& world, ecs::Entity camera);

// A node that has no parent node: laid out against the window.
bool is_root_node(const ecs::World& world, ecs::Entity entity);

// Gives every node the InheritedVisibility that visibility propagation fills in, so hidden
// nodes are neither drawn nor picked. Runs in PostUpdate before transform propagation.
void prepare_nodes(Sys& sys);

// Lays out against the primary window (skipped while there is none or it has no area) and
// rebuilds the stack. Runs in PostUpdate.
void ui_layout(Sys& sys);

}  // namespace engine::ui
