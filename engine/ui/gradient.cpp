/*
 * Turns a radial gradient into a centre, a radius and ordered stops, and computes the colour at a
 * point along the radius. `resolve_stops` must come before `sample_gradient`, which relies on its
 * non-decreasing positions.
 */
#include "engine/ui/gradient.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace engine::ui {

GradientShape gradient_shape(const RadialGradient& gradient, glm::vec2 node_size, float scale) {
    const glm::vec2 center{gradient.center_x.resolve(node_size.x, scale).value_or(node_size.x * 0.5f),
                           gradient.center_y.resolve(node_size.y, scale).value_or(node_size.y * 0.5f)};
    float radius = 0.0f;
    // All four corners are tried because the centre may lie anywhere, even outside the node. A
    // 200x100 node with its centre in the middle gives about 111.8.
    for (glm::vec2 corner : {glm::vec2(0.0f), glm::vec2(node_size.x, 0.0f), glm::vec2(0.0f, node_size.y), node_size}) {
        radius = std::max(radius, glm::distance(center, corner));
    }
    return {center, radius};
}

std::vector<ResolvedStop> resolve_stops(const std::vector<ColorStop>& stops, float radius, float scale) {
    std::vector<ResolvedStop> out(stops.size());
    std::vector<bool> known(stops.size(), false);
    for (size_t i = 0; i < stops.size(); ++i) {
        out[i].color = stops[i].color;
        out[i].hint = std::clamp(stops[i].hint, 0.0f, 1.0f);
        if (std::optional<float> px = stops[i].point.resolve(radius, scale)) {
            out[i].position = radius > 0.0f ? *px / radius : 0.0f;
            known[i] = true;
        }
    }
    if (!out.empty()) {
        known.front() = true;  // an Auto first stop sits at 0
    }
    if (out.size() > 1 && !known.back()) {
        out.back().position = 1.0f;
        known.back() = true;
    }
    // Known stops are put in order before the gaps are filled, so the filled positions come out in
    // order too: 0.5 then 0.3 becomes 0.5 and 0.5.
    float furthest = out.empty() ? 0.0f : out.front().position;
    for (size_t i = 0; i < out.size(); ++i) {
        if (known[i]) {
            out[i].position = std::max(out[i].position, furthest);
            furthest = out[i].position;
        }
    }
    // Spreads a run of unplaced stops between its placed neighbours. Both ends of the list are
    // known by now, so the search for `next` stays inside it. Positions 0, 0.4, ?, ?, 1 give a
    // step of 0.6 / 3 = 0.2, hence 0.6 and 0.8.
    for (size_t i = 1; i < out.size(); ++i) {
        if (known[i]) {
            continue;
        }
        size_t next = i;
        while (!known[next]) {
            ++next;
        }
        const float from = out[i - 1].position;
        const float step = (out[next].position - from) / static_cast<float>(next - i + 1);
        for (size_t k = i; k < next; ++k) {
            out[k].position = from + step * static_cast<float>(k - i + 1);
            known[k] = true;
        }
    }
    return out;
}

glm::vec4 sample_gradient(const std::vector<ResolvedStop>& stops, float t) {
    if (stops.empty()) {
        return glm::vec4(0.0f);
    }
    if (t <= stops.front().position) {
        return stops.front().color;
    }
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const ResolvedStop& a = stops[i];
        const ResolvedStop& b = stops[i + 1];
        if (t > b.position) {
            continue;
        }
        const float span = b.position - a.position;
        float w = span > 0.0f ? (t - a.position) / span : 1.0f;
        // The hint moves the half-way point: w' = w^(ln 0.5 / ln hint).
        if (a.hint <= 0.0f) {
            w = 1.0f;
        } else if (a.hint >= 1.0f) {
            // ln 1 is 0 and cannot be a divisor, so the first colour simply holds until t reaches
            // the next stop.
            w = w >= 1.0f ? 1.0f : 0.0f;
        } else if (a.hint != 0.5f) {
            // A hint of 0.25 gives the exponent 0.5, so w = 0.25 becomes 0.5.
            w = std::pow(w, std::log(0.5f) / std::log(a.hint));
        }
        return glm::mix(a.color, b.color, w);
    }
    return stops.back().color;
}

}  // namespace engine::ui
