/*
 * Turns the sample positions of a two-dimensional blend into raw band weights for an input point.
 * Measuring one sample against another needs the positions alone, so `band_pairs` can store the
 * results as a square table. `band_weight` then takes one row of that table, or measures the same
 * pairs itself, and keeps the smallest influence. Both routes go through `band_pair`, so they
 * agree.
 */
#include "src/animation/animator_bands.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/animation/animator_math.hpp"

namespace brickfire::animator {

namespace {

constexpr float min_pair_spread = 1e-9f;   // a pair spread less than this is one sample
constexpr float min_magnitude = 0.00001f;  // a directional point this close to the centre has no angle

float dot2(glm::vec2 a, glm::vec2 b) { return a.x * b.x + a.y * b.y; }
float length2(glm::vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The angle from a to b in radians, negative when b lies clockwise of a.
float signed_angle(glm::vec2 a, glm::vec2 b) {
    // Rounding can push the quotient just past 1 for parallel vectors, outside the domain of an
    // arc cosine. Both lengths must be non-zero, which the callers check against `min_magnitude`
    // first.
    const float cosine = std::clamp(dot2(a, b) / (length2(a) * length2(b)), -1.0f, 1.0f);
    const float angle = fast_acos(cosine);
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

}  // namespace

std::optional<BandKind> band_kind(const Node& node) {
    if (!node.blend || *node.blend == "1d") {
        return std::nullopt;
    }
    return *node.blend == "freeform_cartesian" ? BandKind::cartesian : BandKind::directional;
}

BandPair band_pair(std::span<const glm::vec2> p, size_t j, size_t k, BandKind kind) {
    BandPair pair;
    if (kind == BandKind::cartesian) {
        pair.offset = p[k] - p[j];
        pair.spread = dot2(pair.offset, pair.offset);
    } else {
        const float aj = length2(p[j]);
        const float ak = length2(p[k]);
        pair.mean = max_of((aj + ak) / 2.0f, min_magnitude);
        pair.pair_angle = aj < min_magnitude || ak < min_magnitude ? 0.0f : 2.0f * signed_angle(p[j], p[k]);
        pair.radial = (ak - aj) / pair.mean;
        pair.spread = pair.pair_angle * pair.pair_angle + pair.radial * pair.radial;
    }
    pair.counted = !(pair.spread < min_pair_spread);
    return pair;
}

std::vector<BandPair> band_pairs(std::span<const glm::vec2> positions, BandKind kind) {
    std::vector<BandPair> pairs;
    pairs.reserve(positions.size() * positions.size());
    for (size_t j = 0; j < positions.size(); ++j) {
        for (size_t k = 0; k < positions.size(); ++k) {
            // The sample's own cell stays in the table as an uncounted pair, so pair (j, k) is
            // found at j * n + k.
            pairs.push_back(k == j ? BandPair{} : band_pair(positions, j, k, kind));
        }
    }
    return pairs;
}

float band_weight(std::span<const glm::vec2> p, size_t j, BandKind kind, glm::vec2 q, const BandPair* row) {
    float h = std::numeric_limits<float>::infinity();
    bool counted = false;
    const float aj = length2(p[j]);
    const float aq = length2(q);
    // A sample at the centre has no direction: its angle to the input is 0, as its pair angles are.
    const float input_angle =
        kind == BandKind::directional && aq >= min_magnitude && aj >= min_magnitude ? signed_angle(p[j], q) : 0.0f;
    for (size_t k = 0; k < p.size(); ++k) {
        if (k == j) {
            continue;
        }
        const BandPair pair = row != nullptr ? row[k] : band_pair(p, j, k, kind);
        if (!pair.counted) {
            continue;
        }
        float influence = 0.0f;
        if (kind == BandKind::cartesian) {
            // This is 1 at sample j and 0 at sample k: with p[j] = (0, 0), p[k] = (2, 0) and q =
            // (0.5, 0) it is 1 - 1 / 4 = 0.75.
            influence = 1.0f - dot2(q - p[j], pair.offset) / pair.spread;
        } else {
            const float uq = (aq - aj) / pair.mean;
            // `pair_angle` is already doubled, so the input angle is doubled to match. For samples
            // at (1, 0) and (0, 1) and an input halfway between them at distance 1, the result is
            // about 1 - (pi * pi / 2) / (pi * pi) = 0.5.
            influence = 1.0f - (pair.pair_angle * 2.0f * input_angle + pair.radial * uq) / pair.spread;
        }
        counted = true;
        h = min_of(h, max_of(0.0f, influence));
    }
    return counted ? h : 1.0f;
}

}  // namespace brickfire::animator
