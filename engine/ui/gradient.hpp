#pragma once
// Radial gradient backgrounds: colour stops along the radius, from the centre to the farthest
// corner of the node. Replace the component to change the gradient from one frame to the next.
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <optional>
#include <vector>
#include "engine/ui/node.hpp"

namespace engine::ui {

struct ColorStop {
    glm::vec4 color{1.0f};  // sRGB-encoded RGBA, alpha not premultiplied
    Val point;              // along the radius, px or %; Auto spreads stops evenly between neighbours
    // Where between this stop and the next the colour is half way, as a fraction of the gap
    // (0.5: plain linear interpolation).
    float hint = 0.5f;
};

struct RadialGradient {
    Val center_x = Val::percent(50.0f);  // of the node's width
    Val center_y = Val::percent(50.0f);  // of the node's height
    std::vector<ColorStop> stops;
};

// A stop resolved against the radius: position as a fraction of it (non-decreasing).
struct ResolvedStop {
    glm::vec4 color{1.0f};
    float position = 0.0f;
    float hint = 0.5f;
};

// The centre in node-local physical pixels and the farthest-corner radius.
struct GradientShape {
    glm::vec2 center{0.0f};
    float radius = 0.0f;
};

GradientShape gradient_shape(const RadialGradient& gradient, glm::vec2 node_size, float scale);

// Positions as fractions of `radius` px: Auto at the ends gives 0 and 1, Auto between stops is
// spread evenly, and a stop before an earlier one is moved up to it.
std::vector<ResolvedStop> resolve_stops(const std::vector<ColorStop>& stops, float radius, float scale);

// The colour at `t` (fraction of the radius), interpolated as drawing does: straight RGBA,
// mixed in whatever space the stops' colours are given (drawing mixes them in linear light).
glm::vec4 sample_gradient(const std::vector<ResolvedStop>& stops, float t);

}  // namespace engine::ui
