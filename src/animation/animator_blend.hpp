#pragma once
// Blend trees: a state's flat list of nodes turned into weighted clips for the current parameters.
// Inner nodes blend their children evenly, along one axis between thresholds ("1d"), or in two
// dimensions by gradient bands, cartesian ("freeform_cartesian") or directional (any other text).

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

#include "src/animation/animator.hpp"
#include "src/animation/animator_bands.hpp"

namespace brickfire::animator {

// A leaf reached with more than this weight plays; a child is entered only above it, too.
inline constexpr float min_blend_weight = 0.0001f;
// A walk goes at most this many nodes deep and enters at most this many nodes; what lies beyond
// contributes nothing. An edge back to a node on the current path contributes nothing either, so
// no tree (the file's child indices are unchecked) walks forever.
inline constexpr size_t max_blend_depth = 64;
inline constexpr size_t max_blend_visits = 4096;

struct BlendEntry {
    std::string_view clip;  // points into the tree
    float weight = 0.0f;
};

// Receives the leaves of a walk in tree order.
class LeafVisitor {
public:
    virtual void leaf(const std::string& clip, float weight) = 0;

protected:
    ~LeafVisitor() = default;
};

// Visits the leaves reached from `node` of `tree` with weight `weight`; an index outside the tree
// gives nothing. Callers start at node 0 with weight 1. With the library the tree belongs to, its
// two-dimensional nodes use the band pairs it worked out.
void walk_blend_tree(std::span<const Node> tree, uint64_t node, const Params& params, float weight,
                     LeafVisitor& visitor, const AnimLibrary* library = nullptr);

// Appends the leaves reached from `node` to `out`, as (clip, weight) in tree order.
void evaluate_blend_tree(std::span<const Node> tree, uint64_t node, const Params& params, float weight,
                         std::vector<BlendEntry>& out);

// One weight per sample position for the input point (x, y), summing to 1; when every band
// weight is ~0 the sample nearest the point gets 1 instead.
std::vector<float> gradient_band_weights(std::span<const glm::vec2> positions, BandKind kind, float x, float y);

}  // namespace brickfire::animator
