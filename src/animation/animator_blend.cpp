#include "src/animation/animator_blend.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace brickfire::animator {

namespace {

constexpr float min_pair_spread = 1e-9f;   // squared distance below which two samples are one
constexpr float min_band_sum = 0.000001f;  // band weights summing to less fall back to the nearest
constexpr float min_magnitude = 0.00001f;  // a directional sample this close to the centre has no angle
constexpr float min_threshold_gap = 0.000001f;

float axis_value(const Params& params, const std::optional<std::string>& name) {
    if (!name) {
        return 0.0f;
    }
    const auto found = params.find(*name);
    return found == params.end() ? 0.0f : found->second;
}

float dot2(glm::vec2 a, glm::vec2 b) { return a.x * b.x + a.y * b.y; }
float length2(glm::vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

// The angle from a to b in radians, negative when b lies clockwise of a.
float signed_angle(glm::vec2 a, glm::vec2 b) {
    const float cosine = std::clamp(dot2(a, b) / (length2(a) * length2(b)), -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

// The band weight of sample j before normalisation: the smallest of its influences against
// every other sample.
float band_weight(std::span<const glm::vec2> p, size_t j, BandKind kind, glm::vec2 q) {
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
        float influence = 0.0f;
        if (kind == BandKind::cartesian) {
            const glm::vec2 d = p[k] - p[j];
            const float s = dot2(d, d);
            if (s < min_pair_spread) {
                continue;
            }
            influence = 1.0f - dot2(q - p[j], d) / s;
        } else {
            const float ak = length2(p[k]);
            const float mean = std::fmax((aj + ak) / 2.0f, min_magnitude);
            const float pair_angle = aj < min_magnitude || ak < min_magnitude ? 0.0f : 2.0f * signed_angle(p[j], p[k]);
            const float u = (ak - aj) / mean;
            const float uq = (aq - aj) / mean;
            const float s = pair_angle * pair_angle + u * u;
            if (s < min_pair_spread) {
                continue;
            }
            influence = 1.0f - (pair_angle * 2.0f * input_angle + u * uq) / s;
        }
        counted = true;
        h = std::fmin(h, std::fmax(0.0f, influence));
    }
    return counted ? h : 1.0f;
}

// The normalised band weights of a node's samples, computed once per node and input point. The
// first few are kept; a node with more samples recomputes the rest when asked.
class BandWeights {
public:
    BandWeights(std::span<const glm::vec2> positions, BandKind kind, glm::vec2 q)
        : positions_(positions), kind_(kind), q_(q) {
        for (size_t j = 0; j < positions.size(); ++j) {
            const float h = band_weight(positions, j, kind, q);
            if (j < kept_.size()) {
                kept_[j] = h;
            }
            sum_ += h;
        }
        if (!(sum_ > min_band_sum) && !positions.empty()) {
            float best = std::numeric_limits<float>::infinity();
            for (size_t j = 0; j < positions.size(); ++j) {
                const float distance = length2(q - positions[j]);
                if (distance < best) {
                    best = distance;
                    nearest_ = j;
                }
            }
        }
    }

    float operator[](size_t j) const {
        const float h = j < kept_.size() ? kept_[j] : band_weight(positions_, j, kind_, q_);
        if (sum_ > min_band_sum) {
            return h / sum_;
        }
        return j == nearest_ ? 1.0f : h;
    }

private:
    std::span<const glm::vec2> positions_;
    BandKind kind_;
    glm::vec2 q_;
    std::array<float, 16> kept_{};
    float sum_ = 0.0f;
    size_t nearest_ = 0;
};

// The weight a node gives each of its children for the current parameters.
class ChildWeights {
public:
    ChildWeights(const Node& node, const Params& params) {
        if (!node.blend) {
            even_ = true;
        } else if (*node.blend == "1d") {
            set_one_dimensional(node.thresholds, axis_value(params, node.x));
        } else {
            const glm::vec2 q(axis_value(params, node.x), axis_value(params, node.y));
            const BandKind kind = *node.blend == "freeform_cartesian" ? BandKind::cartesian : BandKind::directional;
            bands_.emplace(node.positions, kind, q);
            band_count_ = node.positions.size();
        }
    }

    float operator[](size_t k) const {
        if (even_) {
            return 1.0f;
        }
        if (bands_) {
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
                const float g = std::clamp((v - t[k - 1]) / std::fmax(t[k] - t[k - 1], min_threshold_gap), 0.0f, 1.0f);
                low_ = k - 1;
                low_weight_ = 1.0f - g;
                high_ = k;
                high_weight_ = g;
                return;
            }
        }
        low_ = t.size() - 1;
        low_weight_ = 1.0f;
    }

    bool even_ = false;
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
    const ChildWeights weights(node, walk.params);
    for (size_t k = 0; k < node.children.size(); ++k) {
        const float child_weight = weights[k] * weight;
        if (child_weight > min_blend_weight) {
            enter(walk, node.children[k], child_weight);
        }
    }
}

void enter(Walk& walk, uint64_t index, float weight) {
    if (index >= walk.tree.size() || walk.depth == max_blend_depth || walk.visits == max_blend_visits) {
        return;
    }
    const auto path_end = walk.path.begin() + static_cast<std::ptrdiff_t>(walk.depth);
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
    void leaf(const std::string& clip, float weight) override { out_.push_back(BlendEntry{clip, weight}); }

private:
    std::vector<BlendEntry>& out_;
};

}  // namespace

void walk_blend_tree(std::span<const Node> tree, uint64_t node, const Params& params, float weight,
                     LeafVisitor& visitor) {
    Walk walk{tree, params, visitor};
    enter(walk, node, weight);
}

void evaluate_blend_tree(std::span<const Node> tree, uint64_t node, const Params& params, float weight,
                         std::vector<BlendEntry>& out) {
    AppendLeaves append(out);
    walk_blend_tree(tree, node, params, weight, append);
}

std::vector<float> gradient_band_weights(std::span<const glm::vec2> positions, BandKind kind, float x, float y) {
    const BandWeights weights(positions, kind, glm::vec2(x, y));
    std::vector<float> out(positions.size());
    for (size_t j = 0; j < positions.size(); ++j) {
        out[j] = weights[j];
    }
    return out;
}

}  // namespace brickfire::animator
