/*
 * Finds the nodes under the primary window's cursor and updates Interaction and
 * RelativeCursorPosition. `ui_focus` keeps a fixed order: clear the last run's short clicks, clear
 * presses on release, mark the hovered nodes, then reset those the cursor left. Hit testing goes
 * through `nodes_under`, which walks UiStack from its end and asks `node_contains` about the nodes
 * that can matter.
 */
#include "engine/ui/interaction.hpp"

#include <algorithm>
#include <cmath>

#include "engine/math/visibility.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

namespace {

// `point` in the node's unrotated frame, relative to its centre.
glm::vec2 local_offset(const ecs::World& world, ecs::Entity entity, const ComputedNode& node, glm::vec2 point) {
    glm::vec2 offset = point - node.rect.center();
    if (const NodeRotation* rotation = world.get<NodeRotation>(entity); rotation && rotation->radians != 0.0f) {
        // Turns the offset back by the node's angle. At a quarter turn (c = 0, s = 1) the offset
        // (0, 10) becomes (10, 0).
        const float c = std::cos(rotation->radians);
        const float s = std::sin(rotation->radians);
        offset = {c * offset.x + s * offset.y, -s * offset.x + c * offset.y};
    }
    return offset;
}

// A node without Interaction is left alone, and mutable access is taken just for a real change.
void set_if_changed(ecs::World& world, ecs::Entity entity, Interaction state) {
    const Interaction* now = world.get<Interaction>(entity);
    if (now && *now != state) {
        *world.get_mut<Interaction>(entity) = state;
    }
}

std::optional<glm::vec2> primary_cursor(ecs::World& world) {
    for (auto [entity, window] : world.query<window::Window, ecs::With<window::PrimaryWindow>>()) {
        if (window.cursor_position) {
            return *window.cursor_position * window.scale_factor();
        }
    }
    return std::nullopt;
}

struct FocusState {
    std::vector<ecs::Entity> release_next_frame;  // pressed and released within one frame
};

void update_relative_positions(ecs::World& world, const std::optional<glm::vec2>& cursor) {
    for (auto [entity, relative, node] : world.query<RelativeCursorPosition, ComputedNode>()) {
        const glm::vec2 size = node.size();
        std::optional<glm::vec2> normalized;
        if (cursor && size.x > 0.0f && size.y > 0.0f) {
            // The node's centre is 0 and its edges are -0.5 and 0.5, with values beyond that
            // outside: 50 px right of the centre of an unrotated 200 px wide node gives x = 0.25.
            normalized = local_offset(world, entity, node, *cursor) / size;
        }
        const bool over = cursor && node_contains(world, entity, *cursor);
        if (relative.normalized != normalized || relative.mouse_over != over) {
            *world.get_mut<RelativeCursorPosition>(entity) = RelativeCursorPosition{normalized, over};
        }
    }
}

}  // namespace

bool node_contains(const ecs::World& world, ecs::Entity entity, glm::vec2 point) {
    const ComputedNode* node = world.get<ComputedNode>(entity);
    if (node == nullptr || !node->target_camera.is_none()) {
        return false;  // nodes shown in an image are not under the window's cursor
    }
    if (const math::InheritedVisibility* visible = world.get<math::InheritedVisibility>(entity);
        visible && !visible->visible) {
        return false;
    }
    // The clip is tested with the point as given; the node's rotation is undone just for its own
    // box below.
    if (node->clip && !node->clip->contains(point)) {
        return false;
    }
    const glm::vec2 half = node->size() * 0.5f;
    const glm::vec2 offset = local_offset(world, entity, *node, point);
    // The far edges are left out, so two unrotated nodes side by side do not both claim a point on
    // their shared edge.
    return offset.x >= -half.x && offset.x < half.x && offset.y >= -half.y && offset.y < half.y;
}

std::vector<ecs::Entity> nodes_under(const ecs::World& world, glm::vec2 point) {
    std::vector<ecs::Entity> hits;
    const UiStack* stack = world.resource<UiStack>();
    if (stack == nullptr) {
        return hits;
    }
    for (auto it = stack->nodes.rbegin(); it != stack->nodes.rend(); ++it) {
        const Pickable* pickable = world.get<Pickable>(*it);
        const Pickable policy = pickable ? *pickable : Pickable{};
        // A node that is neither hoverable nor blocking cannot affect the result, so its hit test
        // is skipped. One that blocks without being hoverable ends the walk without being listed.
        if ((!policy.is_hoverable && !policy.should_block_lower) || !node_contains(world, *it, point)) {
            continue;
        }
        if (policy.is_hoverable) {
            hits.push_back(*it);
        }
        if (policy.should_block_lower) {
            break;
        }
    }
    return hits;
}

void ui_focus(Sys& sys) {
    ecs::World& world = sys.world();
    FocusState& state = sys.local<FocusState>();
    // These clicks began and ended within the previous run and have stayed Pressed since, so the
    // state was visible between the two runs.
    for (ecs::Entity entity : state.release_next_frame) {
        set_if_changed(world, entity, Interaction::None);
    }
    state.release_next_frame.clear();

    const auto* buttons = world.resource<window::ButtonInput<window::MouseButton>>();
    const bool released = buttons && buttons->just_released(window::MouseButton::left());
    const bool clicked = buttons && buttons->just_pressed(window::MouseButton::left());
    std::vector<ecs::Entity> with_state;
    for (auto [entity, interaction] : world.query<Interaction>()) {
        with_state.push_back(entity);
    }
    // Release is handled before the press below: in a frame with both, the old press is cleared
    // first and the new one lasts until the next run. The cursor is not consulted, so a press
    // dragged off its node still ends.
    if (released) {
        for (ecs::Entity entity : with_state) {
            if (*world.get<Interaction>(entity) == Interaction::Pressed) {
                set_if_changed(world, entity, Interaction::None);
            }
        }
    }
    const std::optional<glm::vec2> cursor = primary_cursor(world);
    const std::vector<ecs::Entity> hovered = cursor ? nodes_under(world, *cursor) : std::vector<ecs::Entity>{};
    for (ecs::Entity entity : hovered) {
        const Interaction* now = world.get<Interaction>(entity);
        if (now == nullptr) {
            continue;
        }
        if (clicked) {
            set_if_changed(world, entity, Interaction::Pressed);
            if (released) {
                state.release_next_frame.push_back(entity);
            }
        } else if (*now == Interaction::None) {
            // Starting from None alone keeps a held press as it is. A node released above while
            // still under the cursor goes to None and then Hovered in the same run.
            set_if_changed(world, entity, Interaction::Hovered);
        }
    }
    // A press lasts until the button goes up, wherever the cursor goes meanwhile.
    for (ecs::Entity entity : with_state) {
        if (std::find(hovered.begin(), hovered.end(), entity) == hovered.end() &&
            *world.get<Interaction>(entity) != Interaction::Pressed) {
            set_if_changed(world, entity, Interaction::None);
        }
    }
    update_relative_positions(world, cursor);
}

}  // namespace engine::ui
