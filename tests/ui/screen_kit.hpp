#pragma once
// Small node lists for the screen tests: nodes active at scale 1, widgets white and enabled.

#include <optional>
#include <string>

#include "src/ui/layout_file.hpp"

namespace brickfire::ngui::testing {

inline NodeDef node(std::string name, std::optional<uint64_t> parent = std::nullopt, Vec2 pos = {0, 0},
                    Vec2 scale = {1, 1}) {
    NodeDef n;
    n.name = std::move(name);
    n.parent = parent;
    n.active = true;
    n.pos = {pos[0], pos[1], 0.0f};
    n.scale = scale;
    return n;
}

inline WidgetDef widget(float w, float h, uint64_t pivot = 4, int32_t depth = 0) {
    WidgetDef def;
    def.w = w;
    def.h = h;
    def.pivot = pivot;
    def.depth = depth;
    def.color = {1, 1, 1, 1};
    def.enabled = true;
    return def;
}

}  // namespace brickfire::ngui::testing
