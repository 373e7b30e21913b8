/*
 * Keeps the whole tree in one flat vector, where a node's index is its position and the root made
 * by the constructor sits at 0. Both ways of adding a node end in add, which accepts only a parent
 * that is already stored, so a parent's index is lower than its child's. chain_weight depends on
 * that order to climb from a node to the root without checking for loops.
 */
#include "engine/anim/graph.hpp"

#include <string>

#include "engine/base/fatal.hpp"

namespace engine::anim {

AnimationGraph::AnimationGraph() { nodes_.push_back(AnimationGraphNode{}); }

std::pair<AnimationGraph, std::vector<AnimationNodeIndex>> AnimationGraph::from_clips(
    const std::vector<asset::Handle<AnimationClip>>& clips, float weight) {
    AnimationGraph graph;
    std::vector<AnimationNodeIndex> indices;
    for (const auto& clip : clips) {
        indices.push_back(graph.add_clip(clip, weight, graph.root()));
    }
    return {std::move(graph), std::move(indices)};
}

AnimationNodeIndex AnimationGraph::add_clip(asset::Handle<AnimationClip> clip, float weight,
                                            AnimationNodeIndex parent) {
    return add(AnimationGraphNode{std::move(clip), weight, parent});
}

AnimationNodeIndex AnimationGraph::add_blend(float weight, AnimationNodeIndex parent) {
    return add(AnimationGraphNode{std::nullopt, weight, parent});
}

AnimationNodeIndex AnimationGraph::add(AnimationGraphNode node) {
    if (!node.parent || *node.parent >= nodes_.size()) {
        fatal("animation graph: parent node " + std::to_string(node.parent.value_or(0)) + " is not in the graph");
    }
    nodes_.push_back(std::move(node));
    return static_cast<AnimationNodeIndex>(nodes_.size() - 1);
}

const AnimationGraphNode* AnimationGraph::node(AnimationNodeIndex index) const {
    return index < nodes_.size() ? &nodes_[index] : nullptr;
}

float AnimationGraph::chain_weight(AnimationNodeIndex index) const {
    if (index >= nodes_.size()) {
        return 0.0f;
    }
    // Parents always come before their children, so the walk ends at the root.
    float weight = 1.0f;
    // A clip of weight 0.4 under a blend of 0.5 and a root of 1 gives 0.4 * 0.5 * 1 = 0.2.
    for (std::optional<AnimationNodeIndex> at = index; at; at = nodes_[*at].parent) {
        weight *= nodes_[*at].weight;
    }
    return weight;
}

}  // namespace engine::anim
