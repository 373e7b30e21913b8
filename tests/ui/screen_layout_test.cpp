/*
 * Checks the way from a window size to the pixels and the stacking of a screen's nodes.
 * screen_frame first derives the virtual size and the scale k from the window, layout_screen uses
 * that frame to give one box per node in list order, and pixel_rect turns a box into window
 * pixels. Boxes are in virtual units with the origin in the middle and y upwards; pixels start at
 * the top left with y downwards. node_look and hit_z need only the screen and no frame.
 */
#include "src/ui/screen_layout.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/screen_kit.hpp"

namespace brickfire::ngui {
namespace {

using testing::node;
using testing::widget;

AnchorDef anchor(std::optional<uint64_t> target, float rel, float abs) { return AnchorDef{target, rel, abs}; }

RootDef root(float height) { return RootDef{height}; }

struct Expected {
    float left, top, right, bottom;
};

// A point's pixel is the window's centre plus x times k, and minus y times k, since y changes
// direction. A box without a rectangle ends only this helper; the calling test goes on.
void expect_pixels(const ScreenFrame& frame, const NodeBox& box, const Expected& want) {
    ASSERT_TRUE(box.has_rect);
    const engine::ui::Rect rect = pixel_rect(frame, box);
    EXPECT_NEAR(rect.min.x, want.left, 1e-3f);
    EXPECT_NEAR(rect.min.y, want.top, 1e-3f);
    EXPECT_NEAR(rect.max.x, want.right, 1e-3f);
    EXPECT_NEAR(rect.max.y, want.bottom, 1e-3f);
}

// k is the window's height over the virtual height, and the virtual width is the window's width
// over k: 1366 x 1536 gives 1536 / 768 = 2 and 1366 / 2 = 683. Heights that are zero, negative or
// not finite are replaced by 768, which keeps the division valid.
TEST(ScreenFrame, VirtualHeightFromTheFirstRootAndTheWindowsShape) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<std::optional<float>> roots;  // manual heights of the nodes' roots, in file order
        glm::vec2 window;
        float virtual_height, k, virtual_width;
    } cases[] = {
        {"no root", {std::nullopt}, {1366, 768}, 768, 1.0f, 1366},
        {"no root, twice the height", {std::nullopt}, {1366, 1536}, 768, 2.0f, 683},
        {"a 4:3 window is narrower", {std::nullopt}, {1024, 768}, 768, 1.0f, 1024},
        {"the first root counts", {std::nullopt, 720.0f, 1080.0f}, {1280, 720}, 720, 1.0f, 1280},
        {"a zero height falls back", {0.0f}, {1366, 768}, 768, 1.0f, 1366},
        {"a negative height falls back", {-5.0f}, {1366, 768}, 768, 1.0f, 1366},
        {"not a number falls back", {nan}, {1366, 768}, 768, 1.0f, 1366},
        {"infinity falls back", {inf}, {1366, 768}, 768, 1.0f, 1366},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<NodeDef> nodes;
        for (const std::optional<float>& height : test.roots) {
            nodes.push_back(node("n"));
            if (height) nodes.back().root = root(*height);
        }
        const ScreenFrame frame = screen_frame(make_screen(std::move(nodes)), test.window);
        EXPECT_FLOAT_EQ(frame.virtual_height, test.virtual_height);
        EXPECT_FLOAT_EQ(frame.k, test.k);
        EXPECT_FLOAT_EQ(frame.virtual_width, test.virtual_width);
    }
}

// A node's position is multiplied by its parent's scale and added to the parent's position, and
// the scale carries down. A top node and a root start afresh at (0, 0) with scale 1, whatever
// their own values or their parent's.
TEST(LayoutScreen, PositionsScalesAndPivots) {
    // 0 top (ignores its own pos and scale), 1 scaled child, 2 its widget child, 3 a root below a
    // parent, 4 a widget under the root, 5..7 pivots 0, 8 and 2.
    std::vector<NodeDef> nodes = {node("Top", std::nullopt, {50, 50}, {3, 3}),
                                  node("Scaled", 0, {100, 0}, {2, 2}),
                                  node("Box", 1, {10, 5}),
                                  node("Root", 1, {30, 30}, {4, 4}),
                                  node("UnderRoot", 3, {0, 0}),
                                  node("TopLeft", 0, {0, 0}),
                                  node("BottomRight", 0, {0, 0}),
                                  node("TopRight", 0, {0, 0})};
    nodes[2].widget = widget(40, 20);
    nodes[3].root = root(768);
    nodes[4].widget = widget(10, 10);
    // The pivot names the corner that lies on the node's position: with 0 the box reaches right
    // and down from the centre (683, 384) to (783, 434), with 8 left and up to (583, 334), with 2
    // left and down to (583, 434).
    nodes[5].widget = widget(100, 50, 0);
    nodes[6].widget = widget(100, 50, 8);
    nodes[7].widget = widget(100, 50, 2);
    const NguiScreen screen = make_screen(std::move(nodes));
    const ScreenFrame frame = screen_frame(screen, {1366, 768});
    const std::vector<NodeBox> boxes = layout_screen(screen, frame);

    EXPECT_EQ(boxes[0].pos_x, 0.0f);
    EXPECT_EQ(boxes[0].scale_x, 1.0f);
    EXPECT_EQ(boxes[1].pos_x, 100.0f);
    EXPECT_EQ(boxes[1].scale_y, 2.0f);
    // (100, 0) + (10, 5) x 2, 80 x 40 centred.
    expect_pixels(frame, boxes[2], {683 + 120 - 40, 384 - 10 - 20, 683 + 120 + 40, 384 - 10 + 20});
    // Had the root followed its parent, x would be 100 + 30 x 2 = 160.
    EXPECT_EQ(boxes[3].pos_x, 0.0f);
    EXPECT_EQ(boxes[3].scale_x, 1.0f);
    expect_pixels(frame, boxes[4], {678, 379, 688, 389});
    expect_pixels(frame, boxes[5], {683, 384, 783, 434});
    expect_pixels(frame, boxes[6], {583, 334, 683, 384});
    expect_pixels(frame, boxes[7], {583, 384, 683, 434});

    // At twice the height every pixel doubles and the centre moves with the window.
    const ScreenFrame tall = screen_frame(screen, {2732, 1536});
    expect_pixels(tall, layout_screen(screen, tall)[5], {1366, 768, 1566, 868});
}

// The override replaces (10, 10) and is not added to it. The centre lands at 683 - 100 = 583 and
// 384 - 50 = 334, and the new size of 20 x 4 reaches 10 and 2 to either side.
TEST(LayoutScreen, PositionOverridesTakeThePlaceOfTheFilesPosition) {
    std::vector<NodeDef> nodes = {node("Top"), node("Moved", 0, {10, 10})};
    nodes[1].widget = widget(10, 10);
    NguiScreen screen = make_screen(std::move(nodes));
    screen.positions[1] = {-100.0f, 50.0f};
    screen.sizes[1] = {20.0f, 4.0f};
    const ScreenFrame frame = screen_frame(screen, {1366, 768});
    expect_pixels(frame, layout_screen(screen, frame)[1], {573, 332, 593, 336});
}

TEST(LayoutScreen, AnchorsFollowTheirTargets) {
    // 0 top, 1 parent widget scaled 2 (200 x 100 virtual), 2 anchored left and right to it with
    // 10 and -10 (times 2), 3 anchored to node 5 which comes later, 4 a clipping panel without
    // widget, 5 a widget, 6 anchored to the clip rectangle, 7 to a panel without clipping,
    // 8 only its left side to the screen's left edge, 9 to a node without widget or panel.
    std::vector<NodeDef> nodes = {node("Top"),
                                  node("Parent", 0, {0, 0}, {2, 2}),
                                  node("Inner", 1),
                                  node("Early", 0),
                                  node("Clip", 0, {100, 0}, {2, 2}),
                                  node("Late", 0, {-300, 0}),
                                  node("InClip", 4),
                                  node("Panel", 0),
                                  node("Edge", 0),
                                  node("ToPoint", 0)};
    nodes[1].widget = widget(100, 50);
    nodes[2].widget = widget(30, 30);
    // The first number picks a point between the target's low edge (0) and high edge (1), and the
    // second is added in scaled units: left is -100 + 10 x 2 = -80, right is 100 - 10 x 2 = 80.
    nodes[2].widget->anchors = {{"left", anchor(1, 0.0f, 10.0f)}, {"right", anchor(1, 1.0f, -10.0f)}};
    nodes[3].widget = widget(10, 10);
    // Node 5 has no box yet when node 3 is first reached in list order, so its edges are right
    // only after a second pass.
    nodes[3].widget->anchors = {{"bottom", anchor(5, 0.0f, 0.0f)}, {"top", anchor(5, 1.0f, 0.0f)}};
    nodes[4].panel = PanelDef{1.0f, 0, 1, {5.0f, 0.0f, 50.0f, 20.0f}};
    nodes[5].widget = widget(40, 60);
    nodes[6].widget = widget(10, 10);
    nodes[6].widget->anchors = {{"left", anchor(4, 0.0f, 0.0f)}, {"right", anchor(4, 1.0f, 0.0f)}};
    nodes[7].panel = PanelDef{1.0f, 0, 0, {}};
    nodes[8].widget = widget(10, 10);
    // No target means the screen, so left is -683 + 5 = -678. The right side has no anchor and
    // keeps the width of 10, ending at -668.
    nodes[8].widget->anchors = {{"left", anchor(std::nullopt, 0.0f, 5.0f)}};
    nodes.push_back(node("Anchored", 0));
    nodes[10].widget = widget(10, 10);
    // Node 9 is a point at y = 40, set below, so the top is 40 + 3 = 43; the bottom has no anchor
    // and follows 10 lower, at 33.
    nodes[10].widget->anchors = {
        {"left", anchor(7, 0.0f, 0.0f)}, {"right", anchor(7, 1.0f, 0.0f)}, {"top", anchor(9, 0.0f, 3.0f)}};
    nodes[9].pos = {0.0f, 40.0f, 0.0f};
    const NguiScreen screen = make_screen(std::move(nodes));
    const ScreenFrame frame = screen_frame(screen, {1366, 768});
    const std::vector<NodeBox> boxes = layout_screen(screen, frame);

    // Parent: -100..100 x -50..50; inner: 20 narrower on each side (10 x 2), centred.
    EXPECT_FLOAT_EQ(boxes[2].x_min, -80.0f);
    EXPECT_FLOAT_EQ(boxes[2].x_max, 80.0f);
    EXPECT_FLOAT_EQ(boxes[2].pos_x, 0.0f);
    // The later node's rectangle, seen through the second pass.
    EXPECT_FLOAT_EQ(boxes[3].y_min, -30.0f);
    EXPECT_FLOAT_EQ(boxes[3].y_max, 30.0f);
    // Clip rectangle: centre 100 + 2 x 5, width 2 x 50.
    EXPECT_FLOAT_EQ(boxes[6].x_min, 60.0f);
    EXPECT_FLOAT_EQ(boxes[6].x_max, 160.0f);
    // A panel without clipping, and the screen, span the whole virtual width.
    EXPECT_FLOAT_EQ(boxes[10].x_min, -683.0f);
    EXPECT_FLOAT_EQ(boxes[10].x_max, 683.0f);
    EXPECT_FLOAT_EQ(boxes[8].x_min, -678.0f);
    EXPECT_FLOAT_EQ(boxes[8].x_max, -668.0f);
    // A plain node is a point: its top side sits at that node's y plus the offset.
    EXPECT_FLOAT_EQ(boxes[10].y_max, 43.0f);
    EXPECT_FLOAT_EQ(boxes[10].y_min, 33.0f);
}

// The anchors make a box of 200 x 100 around the centre, and the pivot is its middle, so a new
// size spreads evenly to both sides. Mode 2 takes width = 100 x 0.5 = 50, mode 1 takes height =
// 200 / 4 = 50. For the ratio 0 the height is 200000, what a ratio of 0.001 would give.
TEST(LayoutScreen, AspectKeepsThePivotPoint) {
    const struct {
        const char* name;
        AspectDef aspect;
        Expected box;  // x_min, y_min, x_max, y_max in virtual units
    } cases[] = {
        {"width from height", {2, 0.5f}, {-25.0f, -50.0f, 25.0f, 50.0f}},
        {"height from width", {1, 4.0f}, {-100.0f, -25.0f, 100.0f, 25.0f}},
        {"a zero ratio is capped", {1, 0.0f}, {-100.0f, -100000.0f, 100.0f, 100000.0f}},
        {"other modes change nothing", {3, 4.0f}, {-100.0f, -50.0f, 100.0f, 50.0f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<NodeDef> nodes = {node("Top"), node("A", 0)};
        nodes[1].widget = widget(10, 10);
        nodes[1].widget->anchors = {{"left", anchor(std::nullopt, 0.5f, -100.0f)},
                                    {"right", anchor(std::nullopt, 0.5f, 100.0f)},
                                    {"bottom", anchor(std::nullopt, 0.5f, -50.0f)},
                                    {"top", anchor(std::nullopt, 0.5f, 50.0f)}};
        nodes[1].widget->aspect = test.aspect;
        const NguiScreen screen = make_screen(std::move(nodes));
        const NodeBox box = layout_screen(screen, screen_frame(screen, {1366, 768}))[1];
        EXPECT_FLOAT_EQ(box.x_min, test.box.left);
        EXPECT_FLOAT_EQ(box.y_min, test.box.top);
        EXPECT_FLOAT_EQ(box.x_max, test.box.right);
        EXPECT_FLOAT_EQ(box.y_max, test.box.bottom);
    }
}

// z is the nearest panel's depth times 1000 plus the widget's depth: 7 x 1000 + 5 = 7005. hit_z
// takes 900 in place of the widget's depth, giving 7900, or just 900 without a panel. Alphas of
// nested panels multiply: 0.5 x 0.5 = 0.25.
TEST(NodeLook, VisibilityAlphaAndStacking) {
    // 0 panel depth 3 alpha 0.5, 1 panel alpha 0.5 depth 7 inside it, 2 widget depth 5 under 1,
    // 3 widget under 0 with a transparent colour, 4 disabled widget, 5 under an inactive node.
    std::vector<NodeDef> nodes = {node("Outer"),    node("Inner", 0), node("W", 1),
                                  node("Clear", 0), node("Off", 0),   node("Hidden", 4)};
    nodes[0].panel = PanelDef{0.5f, 3, 0, {}};
    nodes[1].panel = PanelDef{0.5f, 7, 0, {}};
    nodes[2].widget = widget(1, 1, 4, 5);
    nodes[3].widget = widget(1, 1, 4, 2);
    nodes[3].widget->color[3] = 0.0f;
    nodes[4].widget = widget(1, 1);
    nodes[4].widget->enabled = false;
    nodes[5].widget = widget(1, 1);
    // Node 5 keeps its own active flag on; it is inactive only through this parent.
    nodes[4].active = false;
    const NguiScreen screen = make_screen(std::move(nodes));

    const NodeLook inner = node_look(screen, 2);
    EXPECT_TRUE(inner.visible);
    EXPECT_FLOAT_EQ(inner.panel_alpha, 0.25f);
    EXPECT_EQ(inner.z, 7005);
    EXPECT_EQ(hit_z(screen, 2), 7900);
    EXPECT_EQ(node_look(screen, 3).z, 3002);
    EXPECT_TRUE(node_look(screen, 3).active);
    EXPECT_FALSE(node_look(screen, 3).visible);
    EXPECT_FALSE(node_look(screen, 4).visible);
    EXPECT_FALSE(node_look(screen, 5).active);
    EXPECT_EQ(hit_z(make_screen({node("Alone")}), 0), 900);
}

}  // namespace
}  // namespace brickfire::ngui
