#pragma once
// Animation graphs: a tree of nodes under a root; clip nodes play a clip, blend nodes only carry
// a weight. A clip's share of the pose is its playing weight times the weights of its node and
// every node above it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/anim/clip.hpp"
#include "engine/asset/handle.hpp"

namespace engine::anim {

using AnimationNodeIndex = uint32_t;

struct AnimationGraphNode {
    std::optional<asset::Handle<AnimationClip>> clip;  // none: the root or a blend node
    float weight = 1.0f;
    std::optional<AnimationNodeIndex> parent;  // none only for the root
};

class AnimationGraph {
public:
    static constexpr std::string_view type_name = "AnimationGraph";

    // A graph holding only its root.
    AnimationGraph();
    // A graph with one clip node per clip, all under the root with `weight`, and their indices.
    static std::pair<AnimationGraph, std::vector<AnimationNodeIndex>> from_clips(
        const std::vector<asset::Handle<AnimationClip>>& clips, float weight = 1.0f);

    AnimationNodeIndex root() const { return 0; }
    // Adds a node under `parent`, which must be a node of this graph; returns its index.
    AnimationNodeIndex add_clip(asset::Handle<AnimationClip> clip, float weight, AnimationNodeIndex parent);
    AnimationNodeIndex add_blend(float weight, AnimationNodeIndex parent);

    const std::vector<AnimationGraphNode>& nodes() const { return nodes_; }
    // The node, or null when the index is not in the graph.
    const AnimationGraphNode* node(AnimationNodeIndex index) const;
    // The product of the weights of `index` and its ancestors; 0 for an unknown node.
    float chain_weight(AnimationNodeIndex index) const;

private:
    AnimationNodeIndex add(AnimationGraphNode node);
    std::vector<AnimationGraphNode> nodes_;
};

// The graph an entity's AnimationPlayer plays.
struct AnimationGraphHandle {
    asset::Handle<AnimationGraph> graph;
};

}  // namespace engine::anim
