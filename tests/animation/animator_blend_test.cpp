/*
 * Pins the clip weights that a blend tree walk produces and the 2D sample weights behind them. A
 * tree is a flat vector whose nodes name their children by index, with the walk starting at index
 * 0 unless a test says otherwise. Tree tests collect one walk into a list and compare clips in
 * order and weights within a tolerance. Band tests call the weight function directly, and the last
 * test checks that the same numbers arrive through a node's blend name.
 */
#include "src/animation/animator_blend.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/animation/controller_kit.hpp"

namespace brickfire::animator {
namespace {

using namespace kit;

std::vector<BlendEntry> evaluate(const std::vector<Node>& tree, const Params& params = {}, uint64_t node = 0,
                                 float weight = 1.0f) {
    // A fresh list per call keeps the entries of one case out of the next.
    std::vector<BlendEntry> out;
    evaluate_blend_tree(tree, node, params, weight, out);
    return out;
}

void expect_entries(const std::vector<BlendEntry>& actual, const std::vector<std::pair<std::string, float>>& expected) {
    // ASSERT leaves this helper on a size mismatch, so the loop below can't index past the shorter
    // list; the calling test still goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].clip, expected[i].first) << i;
        EXPECT_NEAR(actual[i].weight, expected[i].second, 1e-6f) << i;
    }
}

void expect_weights(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << i;
    }
}

TEST(EvaluateBlendTree, OneDimensionalThresholds) {
    // Three thresholds for four children: the last child never gets weight.
    const std::vector<Node> tree = {one_d("Speed", {1, 2, 3, 4}, {0.0f, 1.0f, 3.0f}), leaf("Idle"), leaf("Walk"),
                                    leaf("Run"), leaf("Sprint")};
    // Speed 2 lies (2 - 1) / (3 - 1) = 0.5 of the way from Walk to Run. Speeds outside the
    // thresholds hold the nearest end, and NaN is expected to land on the last threshold. Children
    // with zero weight must be absent from the list, not present with 0.
    const struct {
        float speed;
        std::vector<std::pair<std::string, float>> leaves;
    } cases[] = {
        {2.0f, {{"Walk", 0.5f}, {"Run", 0.5f}}},
        {-1.0f, {{"Idle", 1.0f}}},
        {0.0f, {{"Idle", 1.0f}}},
        {0.25f, {{"Idle", 0.75f}, {"Walk", 0.25f}}},
        {5.0f, {{"Run", 1.0f}}},
        {std::numeric_limits<float>::quiet_NaN(), {{"Run", 1.0f}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.speed);
        expect_entries(evaluate(tree, {{"Speed", test.speed}}), test.leaves);
    }
    // No parameter reads as 0.
    expect_entries(evaluate(tree), {{"Idle", 1.0f}});
}

TEST(EvaluateBlendTree, NestedNodesMultiplyWeightsAndEvenNodesPassThemOn) {
    Node even;
    // With no blend parameters set, both children get the full incoming weight, so the leaf
    // weights below add up to 2 and are not normalised.
    even.children = {1, 4};
    const std::vector<Node> tree = {even, one_d("X", {2, 3}, {0.0f, 1.0f}), leaf("A"), leaf("B"), leaf("C")};
    expect_entries(evaluate(tree, {{"X", 0.25f}}), {{"A", 0.75f}, {"B", 0.25f}, {"C", 1.0f}});
    // Walking from an inner node with a weight of its own.
    expect_entries(evaluate(tree, {{"X", 0.25f}}, 1, 0.5f), {{"A", 0.375f}, {"B", 0.125f}});
    // Index 9 is outside the five nodes: the walk must return nothing instead of reading past the
    // vector.
    EXPECT_TRUE(evaluate(tree, {}, 9).empty());
}

TEST(EvaluateBlendTree, LeavesNeedMoreThanTheWeightCut) {
    const std::vector<Node> tree = {leaf("A"), Node{}};
    // The cut is exclusive: a weight equal to 0.0001 is dropped, while 0.00011 is kept.
    EXPECT_TRUE(evaluate(tree, {}, 0, 0.0001f).empty());
    expect_entries(evaluate(tree, {}, 0, 0.00011f), {{"A", 0.00011f}});
    // A leaf without a clip contributes nothing.
    EXPECT_TRUE(evaluate(tree, {}, 1).empty());
}

TEST(EvaluateBlendTree, CyclesDeepChainsAndStrayIndicesEndTheWalk) {
    Node self;
    self.children = {0};
    EXPECT_TRUE(evaluate({self}).empty());

    // 0 -> 1 -> {0, 2, 99}: the edge back to 0 and the index outside the tree are ignored.
    Node root;
    root.children = {1};
    Node middle;
    middle.children = {0, 2, 99};
    expect_entries(evaluate({root, middle, leaf("A")}), {{"A", 1.0f}});

    // A chain deeper than the walk goes gives nothing; a shorter one reaches its leaf.
    const auto chain = [](size_t length) {
        // The length counts nodes, leaf included, so the depth limit is itself a depth that still
        // reaches its leaf. It must be at least 1, as back() needs an element.
        std::vector<Node> tree(length);
        for (size_t i = 0; i + 1 < length; ++i) tree[i].children = {i + 1};
        tree.back() = leaf("End");
        return tree;
    };
    EXPECT_EQ(evaluate(chain(max_blend_depth)).size(), 1u);
    EXPECT_TRUE(evaluate(chain(max_blend_depth + 1)).empty());

    // Shared children double the paths on every level; the walk stops after its visit budget.
    std::vector<Node> lattice(40);
    // Forty nodes make 39 doubling steps, or 2^39 paths to the leaf, far too many to walk without
    // a budget.
    for (uint64_t i = 0; i + 1 < lattice.size(); ++i) lattice[i].children = {i + 1, i + 1};
    lattice.back() = leaf("End");
    // Just the upper bound is checked; how many leaves are reached before the walk stops is left
    // open.
    EXPECT_LE(evaluate(lattice).size(), max_blend_visits);
}

TEST(GradientBandWeights, CartesianAndDirectionalSamples) {
    const std::vector<glm::vec2> triangle = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const std::vector<glm::vec2> ring = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}};
    // A sample's raw cartesian value is the smallest result, over the other samples, of 1 minus
    // the input's projected share of the way to that sample, floored at 0. At (0.25, 0.25) the
    // triangle gives 0.75, 0.25 and 0.25; dividing by their sum 1.25 yields 0.6, 0.2 and 0.2. The
    // ring at (0.6, 0.6) gives 0.4, 0.5 and 0.5 over 1.4, and the two far samples drop to 0.
    const struct {
        const char* name;
        std::vector<glm::vec2> positions;
        BandKind kind;
        glm::vec2 q;
        std::vector<float> weights;
    } cases[] = {
        {"cartesian at a sample", triangle, BandKind::cartesian, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"cartesian between two samples", triangle, BandKind::cartesian, {0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
        {"cartesian inside", triangle, BandKind::cartesian, {0.25f, 0.25f}, {0.6f, 0.2f, 0.2f}},
        {"cartesian ring", ring, BandKind::cartesian, {0.6f, 0.6f}, {0.2857143f, 0.3571429f, 0.3571429f, 0.0f, 0.0f}},
        {"directional at the centre", triangle, BandKind::directional, {0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"directional inside", triangle, BandKind::directional, {0.25f, 0.25f}, {0.4775923f, 0.2612039f, 0.2612039f}},
        // The centre sample has no direction: a small input still mostly plays it.
        {"directional near the centre", triangle, BandKind::directional, {0.1f, 0.0f}, {0.9f, 0.1f, 0.0f}},
        {"directional ring",
         ring,
         BandKind::directional,
         {0.6f, 0.6f},
         {0.1315463f, 0.4342269f, 0.4342269f, 0.0f, 0.0f}},
        {"a single sample", {{{3.0f, 3.0f}}}, BandKind::directional, {-1.0f, 0.0f}, {1.0f}},
        {"samples on one spot share", {{{1.0f, 1.0f}, {1.0f, 1.0f}}}, BandKind::cartesian, {0.0f, 0.0f}, {0.5f, 0.5f}},
        // Every band weight is 0: the nearest sample (the first on a tie) plays alone.
        {"no weight anywhere",
         triangle,
         BandKind::cartesian,
         {std::numeric_limits<float>::quiet_NaN(), 0.0f},
         {1.0f, 0.0f, 0.0f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        expect_weights(gradient_band_weights(test.positions, test.kind, test.q.x, test.q.y), test.weights);
    }
    // Without samples there is no nearest one to fall back on, so the result is empty.
    EXPECT_TRUE(gradient_band_weights({}, BandKind::cartesian, 0.0f, 0.0f).empty());
}

TEST(EvaluateBlendTree, TwoDimensionalNodesUseTheirBlendKind) {
    Node node;
    node.x = "X";
    node.y = "Y";
    node.children = {1, 2, 3};
    // Positions pair with children by index. They repeat the triangle of the band test, so the
    // same input must give the same weights here.
    node.positions = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    const Params params = {{"X", 0.25f}, {"Y", 0.25f}};
    node.blend = "freeform_cartesian";
    expect_entries(evaluate({node, leaf("A"), leaf("B"), leaf("C")}, params), {{"A", 0.6f}, {"B", 0.2f}, {"C", 0.2f}});
    node.blend = "freeform_directional";
    expect_entries(evaluate({node, leaf("A"), leaf("B"), leaf("C")}, params),
                   {{"A", 0.4775923f}, {"B", 0.2612039f}, {"C", 0.2612039f}});

    // Weights beyond the last child are dropped; children beyond the last weight get none.
    node.blend = "freeform_cartesian";
    // The third weight, 0.2, has no child to go to and isn't shared out again: the remaining
    // entries add up to 0.8.
    node.children = {1, 2};
    expect_entries(evaluate({node, leaf("A"), leaf("B")}, params), {{"A", 0.6f}, {"B", 0.2f}});
    node.children = {1, 2, 3};
    // One position yields a single weight of 1 for the first child, and B and C must not appear at
    // all.
    node.positions = {{0.0f, 0.0f}};
    expect_entries(evaluate({node, leaf("A"), leaf("B"), leaf("C")}, params), {{"A", 1.0f}});
}

}  // namespace
}  // namespace brickfire::animator
