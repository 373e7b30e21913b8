#pragma once
// Nodes the UI tests build scenes from.

#include "engine/ui/node.hpp"

namespace engine::ui::testing {

// A node of `width` x `height` logical px placed absolutely at (`left`, `top`) of its parent.
inline Node box(float left, float top, float width, float height) {
    Node node;
    node.position_type = PositionType::Absolute;
    node.left = Val::px(left);
    node.top = Val::px(top);
    node.width = Val::px(width);
    node.height = Val::px(height);
    return node;
}

}  // namespace engine::ui::testing
