#pragma once
// Gradient bands: how much each sample of a two-dimensional blend counts for an input point.
// Most of the work depends on the sample positions alone (`BandPair`); a library works that out
// once per blend node, and a frame only brings in the input point.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "src/animation/animator_controller.hpp"

namespace brickfire::animator {

enum class BandKind { cartesian, directional };

// The band kind of a two-dimensional node: "freeform_cartesian" is cartesian, any blend text but
// "1d" directional; none for a node without a blend or a one-dimensional one.
std::optional<BandKind> band_kind(const Node& node);

// What samples j and k of a node give each other, before any input point is known.
struct BandPair {
    bool counted = false;     // false: the two samples are one, the pair is skipped
    glm::vec2 offset{0.0f};   // cartesian: p[k] - p[j]
    float spread = 0.0f;      // the pair's squared distance, cartesian or directional
    float pair_angle = 0.0f;  // directional: twice the angle from p[j] to p[k], 0 at the centre
    float mean = 0.0f;        // directional: the samples' mean distance from the centre
    float radial = 0.0f;      // directional: their difference in that distance, over `mean`
};

BandPair band_pair(std::span<const glm::vec2> positions, size_t j, size_t k, BandKind kind);

// Every pair of a node, row j holding sample j against each sample k.
std::vector<BandPair> band_pairs(std::span<const glm::vec2> positions, BandKind kind);

// The weight of sample j for input q before normalisation: the smallest of its influences against
// every other sample, 1 when no pair counts. `row` is row j of `band_pairs`, or null to work the
// pairs out here.
float band_weight(std::span<const glm::vec2> positions, size_t j, BandKind kind, glm::vec2 q,
                  const BandPair* row = nullptr);

}  // namespace brickfire::animator
