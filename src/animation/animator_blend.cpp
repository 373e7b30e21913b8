/*
 * Walks a blend tree from a start node down to its leaves, multiplying weights on the way, and
 * hands the clips of leaves with enough weight to a visitor. `enter` checks the index, the limits
 * and cycles, then `visit_node` either reports a leaf or builds `ChildWeights` and enters the
 * children, so the two recurse through each other. `ChildWeights` picks the even, one-dimensional
 * or band rule, the last through `BandWeights`. The current path and the counters live in one
 * `Walk` shared by the whole recursion.
 */
#include "src/animation/animator_blend.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "src/animation/animator_math.hpp"

namespace brickfire::animator {

namespace {

constexpr float min_band_sum = 0.000001f;  // band weights summing to less fall back to the nearest
constexpr float min_threshold_gap = 0.000001f;

// A missing axis name and a parameter that is not set both read as 0, so the blend then sits at
// the origin of that axis.
float axis_value(const Params& params, const std::optional<std::string>& name) {
    if (!name) {
        return 0.0f;
    }
    const auto found = params.find(*name);
    return found == params.end() ? 0.0f : found->second;
}

float distance_between(glm::vec2 a, glm::vec2 b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// The normalised band weights of a node's samples, computed once per node and input point. The
// first few are kept; a node with more samples recomputes the rest when asked.
class BandWeights {
public:
    // `pairs` are the node's band pairs, or null to work them out here.
    BandWeights(std::span<const glm::vec2> positions, BandKind kind, glm::vec2 q, const BandPair* pairs)
        : positions_(positions), kind_(kind), q_(q), pairs_(pairs) {
        for (size_t j = 0; j < positions.size(); ++j) {
            const float h = band_weight(positions, j, kind, q, row(j));
            if (j < kept_.size()) {
                kept_[j] = h;
            }
            sum_ += h;
        }
        // Written as a negation so that a NaN sum takes the fallback as well. The strict
        // comparison below keeps the first of equally near samples.
        if (!(sum_ > min_band_sum) && !positions.empty()) {
            float best = std::numeric_limits<float>::infinity();
            for (size_t j = 0; j < positions.size(); ++j) {
                const float distance = distance_between(q, positions[j]);
                if (distance < best) {
                    best = distance;
                    nearest_ = j;
                }
            }
        }
    }

    float operator[](size_t j) const {
        const float h = j < kept_.size() ? kept_[j] : band_weight(positions_, j, kind_, q_, row(j));
        if (sum_ > min_band_sum) {
            return h / sum_;
        }
        // With a sum this small the other raw weights are next to nothing, below
        // `min_blend_weight`, so they are returned undivided.
        return j == nearest_ ? 1.0f : h;
    }

private:
    // Rows are `positions_.size()` long, so the table must have been built from these same
    // positions.
    const BandPair* row(size_t j) const { return pairs_ != nullptr ? pairs_ + j * positions_.size() : nullptr; }

    std::span<const glm::vec2> positions_;
    BandKind kind_;
    glm::vec2 q_;
    const BandPair* pairs_;
    std::array<float, 16> kept_{};
    float sum_ = 0.0f;
    size_t nearest_ = 0;
};

// The weight a node gives each of its children for the current parameters.
class ChildWeights {
public:
    ChildWeights(const Node& node, const Params& params, const AnimLibrary* library) {
        if (!node.blend) {
            // Each child then gets the node's full weight, not a share: two leaves under a node of
            // weight 1 both play at 1.
            even_ = true;
        } else if (const std::optional<BandKind> kind = band_kind(node)) {
            const glm::vec2 q(axis_value(params, node.x), axis_value(params, node.y));
            bands_.emplace(node.positions, *kind, q, library != nullptr ? library->band_pairs(node) : nullptr);
            band_count_ = node.positions.size();
        } else {
            set_one_dimensional(node.thresholds, axis_value(params, node.x));
        }
    }

    float operator[](size_t k) const {
        if (even_) {
            return 1.0f;
        }
        if (bands_) {
            // A child without a position of its own gets 0 instead of reading past the list.
            return k < band_count_ ? (*bands_)[k] : 0.0f;
        }
        if (k == low_) {
            return low_weight_;
        }
        return k == high_ ? high_weight_ : 0.0f;
    }

private:
    // Between the two thresholds around v, in list order; below the first or above the last
    // the end child takes it all.
    void set_one_dimensional(const std::vector<float>& t, float v) {
        if (t.empty()) {
            return;
        }
        if (v <= t[0]) {
            low_ = 0;
            low_weight_ = 1.0f;
            return;
        }
        for (size_t k = 1; k < t.size(); ++k) {
            if (v <= t[k]) {
                // The earlier tests have ruled out v <= t[k - 1], so the gap is above zero and the
                // floor only matters for a tiny one. With thresholds 0, 2, 6 and v = 3, g = (3 -
                // 2) / 4 = 0.25: child 1 gets 0.75 and child 2 gets 0.25.
                const float g = std::clamp((v - t[k - 1]) / max_of(t[k] - t[k - 1], min_threshold_gap), 0.0f, 1.0f);
                low_ = k - 1;
                low_weight_ = 1.0f - g;
                high_ = k;
                high_weight_ = g;
                return;
            }
        }
        // A NaN v fails every comparison above and ends here too, on the last child.
        low_ = t.size() - 1;
        low_weight_ = 1.0f;
    }

    bool even_ = false;
    // SIZE_MAX matches no child, so an end that was not set gives no weight.
    size_t low_ = SIZE_MAX;
    size_t high_ = SIZE_MAX;
    float low_weight_ = 0.0f;
    float high_weight_ = 0.0f;
    std::optional<BandWeights> bands_;
    size_t band_count_ = 0;
};

struct Walk {
    std::span<const Node> tree;
    const Params& params;
    LeafVisitor& visitor;
    const AnimLibrary* library;
    std::array<uint64_t, max_blend_depth> path{};
    size_t depth = 0;
    size_t visits = 0;
};

void enter(Walk& walk, uint64_t index, float weight);

void visit_node(Walk& walk, const Node& node, float weight) {
    if (node.children.empty()) {
        if (weight > min_blend_weight && node.clip) {
            walk.visitor.leaf(*node.clip, weight);
        }
        return;
    }
    const ChildWeights weights(node, walk.params, walk.library);
    for (size_t k = 0; k < node.children.size(); ++k) {
        const float child_weight = weights[k] * weight;
        if (child_weight > min_blend_weight) {
            enter(walk, node.children[k], child_weight);
        }
    }
}

void enter(Walk& walk, uint64_t index, float weight) {
    // The depth test also keeps the write to `walk.path` below in bounds. `visits` does not go
    // down again when a node is left, while `depth` does, so a node shared by several parents
    // counts once for each entry.
    if (index >= walk.tree.size() || walk.depth == max_blend_depth || walk.visits == max_blend_visits) {
        return;
    }
    const auto path_end = walk.path.begin() + static_cast<std::ptrdiff_t>(walk.depth);
    // Only ancestors are searched: a node may be reached again along another branch, but not from
    // beneath itself.
    if (std::find(walk.path.begin(), path_end, index) != path_end) {
        return;
    }
    ++walk.visits;
    walk.path[walk.depth++] = index;
    visit_node(walk, walk.tree[index], weight);
    --walk.depth;
}

class AppendLeaves final : public LeafVisitor {
public:
    explicit AppendLeaves(std::vector<BlendEntry>& out) : out_(out) {}
    // The entry holds a view of `clip`, so the string must outlive the list; here it belongs to
    // the tree's node.
    void leaf(const std::string& clip, float weight) override { out_.push_back(BlendEntry{clip, weight}); }

private:
    std::vector<BlendEntry>& out_;
};

}  // namespace

void walk_blend_tree(std::span<const Node> tree, uint64_t node, const Params& params, float weight,
                     LeafVisitor& visitor, const AnimLibrary* library) {
    Walk walk{tree, params, visitor, library};
    enter(walk, node, weight);
}

void evaluate_blend_tree(std::span<const Node> tree, uint64_t node, const Params& params, float weight,
                         std::vector<BlendEntry>& out) {
    AppendLeaves append(out);
    walk_blend_tree(tree, node, params, weight, append);
}

std::vector<float> gradient_band_weights(std::span<const glm::vec2> positions, BandKind kind, float x, float y) {
    const BandWeights weights(positions, kind, glm::vec2(x, y), nullptr);
    std::vector<float> out(positions.size());
    for (size_t j = 0; j < positions.size(); ++j) {
        out[j] = weights[j];
    }
    return out;
}

}  // namespace brickfire::animator
