/*
 * Checks what compute_layout writes for small trees: the tests spawn nodes into a bare World, run
 * the layout for an 800x600 window and compare the rectangles in ComputedNode with numbers worked
 * out by hand. Tables cover flex placement, absolute anchors and text broken to the width it gets;
 * single tests cover scaling, rounding, content sizes, clipping, change marks and trees on image
 * cameras. Where the draw order or extraction is checked, build_stack runs after the layout and
 * before the check. Rectangles are in physical pixels of the target, not relative to the parent.
 */
#include "engine/ui/layout.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/draw_list.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/text_wrap.hpp"

namespace engine::ui {
namespace {

using ecs::Entity;
using ecs::World;

// In physical pixels: compute_layout does not multiply it by the scale factor, as it does with the
// px values of the nodes.
constexpr glm::vec2 kWindow{800.0f, 600.0f};

Entity spawn_node(World& world, Node node, std::optional<Entity> parent = std::nullopt) {
    Entity e = world.spawn(std::move(node));
    if (parent) {
        world.add_child(*parent, e);
    }
    return e;
}

// A node without a ComputedNode yields a rectangle at -1, which no test expects, so a missing
// layout shows up as a failed comparison and not as a null dereference.
Rect rect_of(const World& world, Entity e) {
    const ComputedNode* computed = world.get<ComputedNode>(e);
    return computed ? computed->rect : Rect{{-1.0f, -1.0f}, {-1.0f, -1.0f}};
}

Node sized(float w, float h) {
    Node node;
    node.width = Val::px(w);
    node.height = Val::px(h);
    return node;
}

// A flex container of 400x200 at the window's corner holding three children; each case
// changes the container and checks every child's rectangle.
struct FlexCase {
    std::string name;
    // Its width and height are overwritten by the test with 400x200, so cases leave them out.
    Node container;
    std::vector<Node> children;
    // One per child in the same order, in window coordinates; the test indexes it by child, so it
    // must not be shorter than `children`.
    std::vector<Rect> expected;
};

void PrintTo(const FlexCase& c, std::ostream* os) { *os << c.name; }

class FlexLayoutTable : public ::testing::TestWithParam<FlexCase> {};

TEST_P(FlexLayoutTable, PlacesChildren) {
    const FlexCase& c = GetParam();
    World world;
    Node container = c.container;
    container.width = Val::px(400.0f);
    container.height = Val::px(200.0f);
    Entity root = spawn_node(world, container);
    std::vector<Entity> kids;
    for (const Node& child : c.children) {
        kids.push_back(spawn_node(world, child, root));
    }
    compute_layout(world, kWindow, 1.0f);
    for (size_t i = 0; i < kids.size(); ++i) {
        const Rect r = rect_of(world, kids[i]);
        EXPECT_EQ(r.min, c.expected[i].min) << "child " << i;
        EXPECT_EQ(r.max, c.expected[i].max) << "child " << i;
    }
}

// Edits its own copy and returns it, which lets a table entry build a node in one expression.
Node with(Node node, auto&& edit) {
    edit(node);
    return node;
}

Node percent_width(float pct, float h) {
    Node node;
    node.width = Val::percent(pct);
    node.height = Val::px(h);
    return node;
}

const std::vector<Node> three_small = {sized(50, 20), sized(60, 30), sized(70, 40)};

// A child without a height is stretched to the container's 200 px, while one with a height keeps
// it. In the last case the node with Display::None gets an empty rectangle at the origin and its
// sibling starts at 0, as if it were not there.
INSTANTIATE_TEST_SUITE_P(
    Ui, FlexLayoutTable,
    ::testing::Values(
        FlexCase{"row_start_stretch",
                 Node{},
                 {sized(50, 20), Node{.width = Val::px(60)}},
                 {{{0, 0}, {50, 20}}, {{50, 0}, {110, 200}}}},
        FlexCase{"row_gap_padding_center",
                 with(Node{},
                      [](Node& n) {
                          n.padding = UiRect::all(Val::px(10));
                          n.column_gap = Val::px(5);
                          n.justify_content = JustifyContent::Center;
                          n.align_items = AlignItems::Center;
                      }),
                 three_small,
                 // content 380 wide; items 180 + 2 gaps = 190; start 10 + 95
                 {{{105, 90}, {155, 110}}, {{160, 85}, {220, 115}}, {{225, 80}, {295, 120}}}},
        FlexCase{"row_space_between_end",
                 with(Node{},
                      [](Node& n) {
                          // 400 - 180 = 220 px are free and are split into two gaps of 110: the
                          // second child starts at 50 + 110 = 160, the third at 220 + 110 = 330.
                          n.justify_content = JustifyContent::SpaceBetween;
                          n.align_items = AlignItems::End;
                      }),
                 three_small,
                 {{{0, 180}, {50, 200}}, {{160, 170}, {220, 200}}, {{330, 160}, {400, 200}}}},
        FlexCase{"row_space_evenly",
                 with(Node{},
                      [](Node& n) {
                          // 200 free pixels make three spaces of 66.67. Edges are rounded one by
                          // one: 66.67 to 67, 166.67 to 167, 233.33 to 233 and 333.33 to 333.
                          n.justify_content = JustifyContent::SpaceEvenly;
                          n.align_items = AlignItems::Start;
                      }),
                 {sized(100, 10), sized(100, 10)},
                 {{{67, 0}, {167, 10}}, {{233, 0}, {333, 10}}}},
        FlexCase{"column_gap_percent_width_margin",
                 with(Node{},
                      [](Node& n) {
                          // The child's 50 % is taken of the container's 400 px. The margin adds
                          // to the gap and does not merge with it: 20 + 4 + 3 = 27.
                          n.flex_direction = FlexDirection::Column;
                          n.row_gap = Val::px(4);
                          n.align_items = AlignItems::Start;
                      }),
                 {percent_width(50, 20), with(sized(30, 30), [](Node& n) { n.margin = UiRect::all(Val::px(3)); })},
                 {{{0, 0}, {200, 20}}, {{3, 27}, {33, 57}}}},
        FlexCase{"column_end_self_center",
                 with(Node{},
                      [](Node& n) {
                          // The two heights of 50 leave 100 px, which go above the first child. It
                          // centres itself at (400 - 40) / 2 = 180, while the child without a
                          // width is stretched across the column.
                          n.flex_direction = FlexDirection::Column;
                          n.justify_content = JustifyContent::End;
                      }),
                 {with(sized(40, 50), [](Node& n) { n.align_self = AlignSelf::Center; }), Node{.height = Val::px(50)}},
                 {{{180, 100}, {220, 150}}, {{0, 150}, {400, 200}}}},
        FlexCase{"row_wrap_with_gaps",
                 with(Node{},
                      [](Node& n) {
                          // Two children need 150 + 10 + 150 = 310 px; a third would need 470 of
                          // the 400, so it opens a new line. That line starts below the tallest
                          // child of the first, at 40 + 20 = 60, and the height left over is not
                          // spread between the lines.
                          n.flex_wrap = FlexWrap::Wrap;
                          n.column_gap = Val::px(10);
                          n.row_gap = Val::percent(10);  // of the 200 px height
                          n.align_items = AlignItems::Start;
                      }),
                 {sized(150, 30), sized(150, 40), sized(150, 30)},
                 {{{0, 0}, {150, 30}}, {{160, 0}, {310, 40}}, {{0, 60}, {150, 90}}}},
        FlexCase{"max_width_and_relative_offset",
                 with(Node{}, [](Node& n) { n.align_items = AlignItems::Start; }),
                 {with(sized(300, 10), [](Node& n) { n.max_width = Val::percent(25); }), with(sized(10, 10),
                                                                                              [](Node& n) {
                                                                                                  // The 300 px sibling is capped at 25 % of 400, so
                                                                                                  // this node flows to x = 100; `right` then moves it
                                                                                                  // 5 px left to 95 and `top` 7 px down, both from its
                                                                                                  // place in the flow.
                                                                                                  n.right = Val::px(5);
                                                                                                  n.top = Val::px(7);
                                                                                              })},
                 {{{0, 0}, {100, 10}}, {{95, 7}, {105, 17}}}},
        FlexCase{"display_none_takes_no_space",
                 with(Node{}, [](Node& n) { n.align_items = AlignItems::Start; }),
                 {with(sized(50, 20), [](Node& n) { n.display = Display::None; }), sized(60, 30)},
                 {{{0, 0}, {0, 0}}, {{0, 0}, {60, 30}}}}),
    [](const auto& info) { return info.param.name; });

// Absolute children anchored to each edge of a parent 400x200 at (100, 50) with 10 px padding:
// edges are measured from the padding box (the border box here, as borders do not exist).
struct AnchorCase {
    std::string name;
    Node node;
    Rect expected;
};

void PrintTo(const AnchorCase& c, std::ostream* os) { *os << c.name; }

class AbsoluteAnchorTable : public ::testing::TestWithParam<AnchorCase> {};

TEST_P(AbsoluteAnchorTable, AnchorsToParentEdges) {
    World world;
    Node parent = sized(400, 200);
    parent.position_type = PositionType::Absolute;
    parent.left = Val::px(100);
    parent.top = Val::px(50);
    parent.padding = UiRect::all(Val::px(10));
    Entity root = spawn_node(world, parent);
    Node node = GetParam().node;
    node.position_type = PositionType::Absolute;
    Entity child = spawn_node(world, node, root);
    spawn_node(world, sized(500, 500), root);  // flow siblings do not move absolute nodes
    compute_layout(world, kWindow, 1.0f);
    EXPECT_EQ(rect_of(world, child), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ui, AbsoluteAnchorTable,
    ::testing::Values(AnchorCase{"left_top",
                                 with(sized(20, 10),
                                      [](Node& n) {
                                          // Added to the parent's own corner: 100 + 5 and 50 + 6.
                                          // The 10 px padding does not shift the child.
                                          n.left = Val::px(5);
                                          n.top = Val::px(6);
                                      }),
                                 {{105, 56}, {125, 66}}},
                      AnchorCase{"right_bottom",
                                 with(sized(20, 10),
                                      [](Node& n) {
                                          n.right = Val::px(5);
                                          n.bottom = Val::px(6);
                                      }),
                                 {{475, 234}, {495, 244}}},
                      AnchorCase{"percent_centre_with_negative_margin",
                                 with(sized(28, 28),
                                      [](Node& n) {
                                          // Half the parent plus a negative margin of half the
                                          // child centres it: 100 + 200 - 14 = 286 and 50 + 100 -
                                          // 14 = 136.
                                          n.left = Val::percent(50);
                                          n.top = Val::percent(50);
                                          n.margin = UiRect{Val::px(-14), Val::px(0), Val::px(-14), Val::px(0)};
                                      }),
                                 {{286, 136}, {314, 164}}},
                      AnchorCase{"left_and_right_stretch",
                                 with(Node{},
                                      [](Node& n) {
                                          // Without a size, opposite edges define it: x runs from
                                          // 100 + 10 to 500 - 100 (25 % of 400) = 400, y over the
                                          // full height.
                                          n.left = Val::px(10);
                                          n.right = Val::percent(25);
                                          n.top = Val::px(0);
                                          n.bottom = Val::px(0);
                                      }),
                                 {{110, 50}, {400, 250}}}),
    [](const auto& info) { return info.param.name; });

TEST(UiLayout, RootsFillPercentOfWindowAndScaleLogicalPixels) {
    World world;
    Entity full = spawn_node(world, Node{.width = Val::percent(100), .height = Val::percent(100)});
    Entity child = spawn_node(world, with(sized(10, 20), [](Node& n) { n.margin = UiRect::all(Val::px(2)); }), full);
    compute_layout(world, kWindow, 1.5f);
    EXPECT_EQ(rect_of(world, full), (Rect{{0, 0}, {800, 600}}));
    // Margin and size are scaled by 1.5: 2 becomes 3, 10 becomes 15 and 20 becomes 30. The root's
    // percentages already refer to physical pixels and are not scaled.
    EXPECT_EQ(rect_of(world, child), (Rect{{3, 3}, {18, 33}}));
    EXPECT_FLOAT_EQ(world.get<ComputedNode>(child)->inverse_scale_factor, 1.0f / 1.5f);
}

TEST(UiLayout, RoundsToWholePixelsUnlessTheNodeOptsOut) {
    World world;
    Node node = sized(10.4f, 10.6f);
    node.position_type = PositionType::Absolute;
    node.left = Val::px(0.3f);
    Entity rounded = spawn_node(world, node);
    Entity exact = spawn_node(world, node);
    world.insert(exact, NoPixelRounding{});
    compute_layout(world, kWindow, 1.0f);
    // The edges are rounded, not the size: right is 0.3 + 10.4 = 10.7 and becomes 11, although a
    // width of 10.4 alone would round to 10.
    EXPECT_EQ(rect_of(world, rounded), (Rect{{0, 0}, {11, 11}}));
    EXPECT_NEAR(rect_of(world, exact).max.x, 10.7f, 1e-4f);
    EXPECT_NEAR(rect_of(world, exact).max.y, 10.6f, 1e-4f);
}

TEST(UiLayout, AutoSizeFollowsContentAndChildren) {
    World world;
    Node row;
    row.position_type = PositionType::Absolute;
    row.padding = UiRect::all(Val::px(4));
    row.column_gap = Val::px(6);
    row.align_items = AlignItems::Start;
    Entity root = spawn_node(world, row);
    Entity text = spawn_node(world, Node{}, root);
    // The size a node's own content asks for; the text node has no width or height, so it takes
    // this 30x12.
    world.insert(text, ContentSize{{30.0f, 12.0f}});
    spawn_node(world, sized(10, 40), root);
    compute_layout(world, kWindow, 1.0f);
    // The height is the tallest child plus padding, 40 + 8. The text stays 12 px high because the
    // row aligns to the start.
    EXPECT_EQ(rect_of(world, root), (Rect{{0, 0}, {4 + 30 + 6 + 10 + 4, 48}}));
    EXPECT_EQ(rect_of(world, text), (Rect{{4, 4}, {34, 16}}));
}

// Text of three 60 px words with 5 px spaces (190 x 10 unbroken), one glyph per word.
ShapedText three_words() {
    ShapedText text;
    text.line_height = 10.0f;
    for (uint32_t i = 0; i < 3; ++i) {
        // Words start at 0, 65 and 130 and end at 60, 125 and 190. A line of one, two or three
        // words therefore needs 60, 125 or 190 px, which is what the cases below turn on.
        const float start = 65.0f * float(i);
        text.glyphs.push_back({{start, 0.0f}, {60.0f, 10.0f}, {}, {}});
        text.words.push_back({i, i + 1, start, start + 60.0f, i == 0});
    }
    return text;
}

// A text node placed in various ways takes the size of its text broken to the width it gets;
// `lines` is how many lines the drawn glyphs ended up on.
struct TextFitCase {
    std::string name;
    std::optional<Node> parent;  // at the window's top-left; none: the text is a root
    Node text;
    Rect expected;
    int lines;
};

void PrintTo(const TextFitCase& c, std::ostream* os) { *os << c.name; }

class TextFitTable : public ::testing::TestWithParam<TextFitCase> {};

TEST_P(TextFitTable, SizesTheNodeByItsBrokenText) {
    const TextFitCase& c = GetParam();
    World world;
    std::optional<Entity> parent;
    if (c.parent) {
        parent = spawn_node(world, *c.parent);
    }
    Entity text = spawn_node(world, c.text, parent);
    world.insert(text, three_words());
    world.insert(text, ContentSize{{190.0f, 10.0f}});
    compute_layout(world, kWindow, 1.0f);
    EXPECT_EQ(rect_of(world, text), c.expected);
    const TextLayoutInfo* info = world.get<TextLayoutInfo>(text);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size.y, 10.0f * float(c.lines));
    EXPECT_EQ(info->glyphs.back().position.y, 10.0f * float(c.lines - 1)) << "the last word's line";
}

Node column(float width) {
    Node node;
    node.flex_direction = FlexDirection::Column;
    node.align_items = AlignItems::Start;
    node.width = Val::px(width);
    return node;
}

// A line takes as many words as fit: 100 or 70 px hold one, 130 or 140 px hold two. An unstretched
// node without a width then shrinks to its longest line, 60 or 125 px, and does not keep the width
// offered. The stretched child keeps all 130 px though its text is 125 wide.
INSTANTIATE_TEST_SUITE_P(
    Ui, TextFitTable,
    ::testing::Values(TextFitCase{"root_keeps_its_unbroken_size", std::nullopt, Node{}, {{0, 0}, {190, 10}}, 1},
                      TextFitCase{"absolute_root_breaks_at_the_window_edge",
                                  std::nullopt,
                                  with(Node{},
                                       [](Node& n) {
                                           n.position_type = PositionType::Absolute;
                                           // 800 - 670 = 130 px remain up to the window's edge,
                                           // room for two words, so the node ends at 670 + 125 =
                                           // 795.
                                           n.left = Val::px(670);
                                       }),
                                  {{670, 0}, {795, 20}},
                                  2},
                      TextFitCase{"column_child_breaks_to_the_column", column(100), Node{}, {{0, 0}, {60, 30}}, 3},
                      TextFitCase{"stretched_child_takes_the_whole_width",
                                  with(column(130), [](Node& n) { n.align_items = AlignItems::Stretch; }),
                                  Node{},
                                  {{0, 0}, {130, 20}},
                                  2},
                      TextFitCase{"explicit_width_minus_padding_and_margins",
                                  column(400),
                                  with(Node{},
                                       [](Node& n) {
                                           // The width includes the padding: 135 - 10 leaves
                                           // exactly 125 px, and two words that just fit are not
                                           // broken. The height is two lines plus padding, 30; the
                                           // margin shifts the node to (2, 2).
                                           n.width = Val::px(135);
                                           n.padding = UiRect::all(Val::px(5));
                                           n.margin = UiRect::all(Val::px(2));
                                       }),
                                  {{2, 2}, {137, 32}},
                                  2},
                      TextFitCase{"max_width_caps_an_auto_width",
                                  column(400),
                                  with(Node{}, [](Node& n) { n.max_width = Val::px(70); }),
                                  {{0, 0}, {60, 30}},
                                  3},
                      TextFitCase{"row_item_breaks_to_the_row",
                                  with(Node{}, [](Node& n) { n.width = Val::px(140); }),
                                  Node{},
                                  {{0, 0}, {125, 20}},
                                  2}),
    [](const auto& info) { return info.param.name; });

TEST(UiLayout, ContainersWithoutASizeWrapTheirBrokenText) {
    World world;
    Node box = column(100);
    box.padding = UiRect::all(Val::px(4));
    Entity root = spawn_node(world, box);
    Node inner;  // auto-sized wrapper around the text
    inner.padding = UiRect::all(Val::px(1));
    Entity wrapper = spawn_node(world, inner, root);
    Entity text = spawn_node(world, Node{}, wrapper);
    world.insert(text, three_words());
    world.insert(text, ContentSize{{190.0f, 10.0f}});
    Entity below = spawn_node(world, sized(10, 10), root);
    compute_layout(world, kWindow, 1.0f);
    // 100 - 8 padding - 2 inner padding = 90: one word a line.
    EXPECT_EQ(rect_of(world, wrapper), (Rect{{4, 4}, {66, 36}}));
    EXPECT_EQ(rect_of(world, text), (Rect{{5, 5}, {65, 35}}));
    // Sits right under the wrapper, whose height is three lines plus 2 px of padding: 4 + 32 = 36.
    // It would land too high if the wrapper were sized from the unbroken text.
    EXPECT_EQ(rect_of(world, below), (Rect{{4, 36}, {14, 46}}));
    EXPECT_EQ(rect_of(world, root), (Rect{{0, 0}, {100, 50}})) << "the column's height wraps its children";

    // Now 300 - 8 - 2 = 290 px are available. The second pass must start from the unbroken words
    // again, not from the three lines of the first.
    world.get_mut<Node>(root)->width = Val::px(300);
    compute_layout(world, kWindow, 1.0f);
    EXPECT_EQ(rect_of(world, text), (Rect{{5, 5}, {195, 15}})) << "wider again: one line";
    EXPECT_EQ(world.get<TextLayoutInfo>(text)->size, glm::vec2(190, 10));
}

TEST(UiLayout, ClipIsTheIntersectionOfClippingAncestors) {
    World world;
    Node outer = sized(100, 100);
    outer.overflow = Overflow::Clip;
    Entity root = spawn_node(world, outer);
    Node inner = sized(200, 50);
    inner.overflow = Overflow::Clip;
    inner.margin.left = Val::px(50);
    Entity middle = spawn_node(world, inner, root);
    Entity leaf = spawn_node(world, sized(300, 300), middle);
    compute_layout(world, kWindow, 1.0f);
    // Overflow::Clip cuts the descendants and not the node itself, so the root has no clip.
    EXPECT_FALSE(world.get<ComputedNode>(root)->clip.has_value());
    EXPECT_EQ(world.get<ComputedNode>(middle)->clip, (Rect{{0, 0}, {100, 100}}));
    // The middle node starts at x = 50 and is 50 px high; cut with the root's 100x100 this leaves
    // (50, 0) to (100, 50).
    EXPECT_EQ(world.get<ComputedNode>(leaf)->clip, (Rect{{50, 0}, {100, 50}}));
}

// A repeated layout over the same styles must not mark ComputedNode, or systems that filter on its
// changes would take nodes that did not move for changed ones.
TEST(UiLayout, UnchangedLayoutLeavesComputedNodesUnmarked) {
    World world;
    Entity root = spawn_node(world, sized(10, 10));
    compute_layout(world, kWindow, 1.0f);
    world.advance_tick();
    const ecs::Tick before = world.change_tick();
    world.set_last_run(before);
    compute_layout(world, kWindow, 1.0f);
    EXPECT_FALSE(world.is_changed<ComputedNode>(root));
    world.get_mut<Node>(root)->width = Val::px(20);
    compute_layout(world, kWindow, 1.0f);
    // Looks back from one tick earlier, so that a write stamped with `before` itself counts as a
    // change.
    world.set_last_run(before - 1);
    EXPECT_TRUE(world.is_changed<ComputedNode>(root));
}

// A tree shown by a camera that draws into an image is laid out on that image, drawn only into
// it and not picked by the window's cursor.
TEST(UiLayout, TreesOnAnImageCameraUseTheImageAndStayOutOfTheWindow) {
    World world;
    asset::Image image;
    image.width = 100;
    image.height = 50;
    auto handle = world.insert_resource(asset::Assets<asset::Image>{}).add(std::move(image));
    Entity camera = world.spawn(render::Camera{.target = render::RenderTarget::to_image(handle)});
    Node full{.width = Val::percent(100), .height = Val::percent(100)};
    Entity on_image = spawn_node(world, full);
    world.insert(on_image, UiTargetCamera{camera});
    world.insert(on_image, BackgroundColor{{1, 1, 1, 1}});
    Entity on_window = spawn_node(world, full);
    world.insert(on_window, BackgroundColor{{1, 1, 1, 1}});
    // The size given here applies to the window's trees; the tree tied to the camera takes its
    // 100x50 from the camera's image.
    compute_layout(world, kWindow, 1.0f);
    build_stack(world);
    EXPECT_EQ(rect_of(world, on_image), (Rect{{0, 0}, {100, 50}}));
    EXPECT_EQ(rect_of(world, on_window), (Rect{{0, 0}, {800, 600}}));
    // The point lies in both rectangles, so position alone would not keep the image's node out.
    EXPECT_EQ(nodes_under(world, {10, 10}), std::vector<Entity>{on_window});
    UiDrawList window_list, image_list;
    extract_ui(world, window_list);
    extract_ui(world, image_list, camera);
    ASSERT_EQ(window_list.quads.size(), 1u);
    ASSERT_EQ(image_list.quads.size(), 1u);
    EXPECT_EQ(image_list.quads[0].rect, glm::vec4(0, 0, 100, 50));
}

// Stacking: siblings by ZIndex, GlobalZIndex lifts a subtree among the roots.
TEST(UiStacking, OrdersSiblingsByLocalAndRootsByGlobalZ) {
    World world;
    Entity back = spawn_node(world, sized(10, 10));
    Entity a = spawn_node(world, sized(1, 1), back);
    Entity b = spawn_node(world, sized(1, 1), back);
    world.insert(a, ZIndex{5});
    Entity lifted = spawn_node(world, sized(1, 1), back);
    // Takes the node and its child out of the order inside `back` and sorts them among the roots.
    world.insert(lifted, GlobalZIndex{1000000});
    Entity lifted_child = spawn_node(world, sized(1, 1), lifted);
    Entity bottom = spawn_node(world, sized(10, 10));
    world.insert(bottom, GlobalZIndex{-1000000});
    // Left out of the stack altogether, so it appears nowhere in `expected`.
    Entity hidden = spawn_node(world, with(sized(1, 1), [](Node& n) { n.display = Display::None; }), back);
    compute_layout(world, kWindow, 1.0f);
    build_stack(world);
    const std::vector<Entity> expected = {bottom, back, b, a, lifted, lifted_child};
    EXPECT_EQ(world.res<UiStack>().nodes, expected);
    EXPECT_EQ(world.get<ComputedNode>(a)->stack_index, 3u);
    (void)hidden;
}

}  // namespace
}  // namespace engine::ui
