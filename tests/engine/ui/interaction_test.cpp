/*
 * Runs the UI plugin inside an App and watches how nodes react to the pointer. The fixture owns a
 * window, a button resource and a system that records which entities had their Interaction
 * changed; each call of frame() sets the cursor and button, clears that record and advances the
 * app once, and the tests then read components back. Tests begin with a frame without a cursor, so
 * that nodes have been laid out before the pointer reaches them. The last test uses the same
 * fixture to check that layout is redone when its input changes.
 */
#include "engine/ui/interaction.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/visibility.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "tests/engine/ui/boxes.hpp"

namespace engine::ui {
namespace {

using ecs::Entity;
using testing::box;
using window::ButtonInput;
using window::MouseButton;

// An app with the UI plugin and a primary window whose cursor and left button the test moves.
class UiPointer : public ::testing::Test {
protected:
    void SetUp() override {
        app.add_plugin("engine::math", math::math_plugin);
        app.add_plugin("engine::ui", ui_plugin);
        app.insert_resource(ButtonInput<MouseButton>{});
        window::Window w;
        w.physical_size = {800, 600};
        window = app.world().spawn(std::move(w), window::PrimaryWindow{});
        // The system gets its own shared pointer by value, so it needs no reference to the fixture
        // and both sides see one list.
        auto changes = changed;
        app.add_systems<app::Update>(app::system("record_changes", [changes](Sys& sys) {
            for (auto [e, state] : sys.query<Interaction, ecs::Changed<Interaction>>()) {
                changes->push_back(e);
            }
        }));
    }

    Entity spawn(Node node, std::optional<Entity> parent = std::nullopt) {
        Entity e = app.world().spawn(std::move(node), Interaction::None, math::Visibility::Inherited);
        if (parent) {
            app.world().add_child(*parent, e);
        }
        return e;
    }

    // One frame with the cursor at `logical` (none: outside the window).
    void frame(std::optional<glm::vec2> logical, bool press = false, bool release = false) {
        app.world().get_mut<window::Window>(window)->cursor_position = logical;
        auto& buttons = app.world().res_mut<ButtonInput<MouseButton>>();
        // Cleared before the new input, so that the press or release recorded below belongs to
        // this frame.
        buttons.clear();
        if (press) {
            buttons.press(MouseButton::left());
        }
        if (release) {
            buttons.release(MouseButton::left());
        }
        // Emptied before the update, so afterwards it holds just the changes of this frame.
        changed->clear();
        app.update_with_delta(1.0 / 60.0);
    }

    Interaction state(Entity e) { return *app.world().get<Interaction>(e); }

    app::App app;
    Entity window;
    std::shared_ptr<std::vector<Entity>> changed = std::make_shared<std::vector<Entity>>();
};

// The boxes overlap from (50, 50) to (100, 100), and the cursor stays within that square. `high`
// is spawned later and would be on top without the global z. Pickable decides two things apart:
// whether a node reacts itself and whether nodes below it still get the pointer; ignore() turns
// off both.
TEST_F(UiPointer, TopmostNodeTakesTheHoverUnlessItLetsThePointerThrough) {
    Entity low = spawn(box(0, 0, 100, 100));
    Entity high = spawn(box(50, 50, 100, 100));
    app.world().insert(low, ZIndex{0});
    app.world().insert(low, GlobalZIndex{1});  // a higher global z beats spawn order
    frame(std::nullopt);
    frame(glm::vec2(75, 75));
    EXPECT_EQ(state(low), Interaction::Hovered);
    EXPECT_EQ(state(high), Interaction::None);

    app.world().insert(low, Pickable{.should_block_lower = false, .is_hoverable = true});
    frame(glm::vec2(76, 75));
    EXPECT_EQ(state(low), Interaction::Hovered);
    EXPECT_EQ(state(high), Interaction::Hovered);

    app.world().insert(low, Pickable::ignore());
    frame(glm::vec2(77, 75));
    EXPECT_EQ(state(low), Interaction::None);
    EXPECT_EQ(state(high), Interaction::Hovered);
}

TEST_F(UiPointer, ClippedHiddenAndNonPickableNodesAreNotHit) {
    Node clipper = box(0, 0, 100, 100);
    clipper.overflow = Overflow::Clip;
    Entity parent = spawn(clipper);
    app.world().insert(parent, Pickable::ignore());
    // Covers x from 50 to 250, but the parent's clip ends at 100, so of the two cursor positions
    // below x = 150 misses and x = 75 hits.
    Entity overflowing = spawn(box(50, 0, 200, 50), parent);
    Entity hidden = spawn(box(300, 300, 50, 50));
    app.world().insert(hidden, math::Visibility::Hidden);
    frame(std::nullopt);
    frame(glm::vec2(150, 25));  // on the child's rectangle, outside its parent's clip
    EXPECT_EQ(state(overflowing), Interaction::None);
    frame(glm::vec2(75, 25));
    EXPECT_EQ(state(overflowing), Interaction::Hovered);
    EXPECT_EQ(state(parent), Interaction::None);
    frame(glm::vec2(310, 310));
    EXPECT_EQ(state(hidden), Interaction::None);
}

TEST_F(UiPointer, PressLastsUntilReleaseAndStatesChangeOnlyOnTransitions) {
    Entity button = spawn(box(0, 0, 100, 100));
    frame(std::nullopt);
    frame(glm::vec2(10, 10));
    EXPECT_EQ(*changed, std::vector<Entity>{button});
    frame(glm::vec2(20, 20));
    EXPECT_TRUE(changed->empty()) << "hovering on must not re-mark the state";
    frame(glm::vec2(20, 20), /*press=*/true);
    EXPECT_EQ(state(button), Interaction::Pressed);
    frame(glm::vec2(400, 400));
    EXPECT_EQ(state(button), Interaction::Pressed) << "dragging off keeps the press";
    EXPECT_TRUE(changed->empty());
    // Released away from the button, so the state goes to None and not back to Hovered.
    frame(glm::vec2(400, 400), false, /*release=*/true);
    EXPECT_EQ(state(button), Interaction::None);

    // Pressed and released within one frame: Pressed for that frame, None on the next.
    frame(glm::vec2(20, 20), true, true);
    EXPECT_EQ(state(button), Interaction::Pressed);
    frame(glm::vec2(20, 20));
    EXPECT_NE(state(button), Interaction::Pressed);
}

TEST_F(UiPointer, RelativeCursorPositionIsCentredInPhysicalPixelsAndFollowsRotation) {
    app.world().get_mut<window::Window>(window)->scale_factor_override = 2.0f;
    Entity node = spawn(box(50, 50, 100, 50));  // physical (100,100)..(300,200)
    app.world().insert(node, RelativeCursorPosition{});
    frame(std::nullopt);
    EXPECT_FALSE(app.world().get<RelativeCursorPosition>(node)->normalized.has_value());
    // Physical (150, 125), which is (-50, -25) from the centre (200, 150). Divided by the size
    // 200x100 that gives -0.25 on both axes.
    frame(glm::vec2(75, 62.5f));
    const RelativeCursorPosition* rel = app.world().get<RelativeCursorPosition>(node);
    ASSERT_TRUE(rel->normalized.has_value());
    EXPECT_NEAR(rel->normalized->x, -0.25f, 1e-5f);
    EXPECT_NEAR(rel->normalized->y, -0.25f, 1e-5f);
    EXPECT_TRUE(rel->mouse_over);
    // Physical (400, 200): x is 200 / 200 = 1.0. The node's edges lie at -0.5 and 0.5, so the
    // value goes on beyond them while `mouse_over` turns false.
    frame(glm::vec2(200, 100));
    rel = app.world().get<RelativeCursorPosition>(node);
    EXPECT_NEAR(rel->normalized->x, 1.0f, 1e-5f);
    EXPECT_FALSE(rel->mouse_over);

    // Turned a quarter: the node's own x axis now points down the screen.
    app.world().insert(node, NodeRotation{1.5707964f});
    frame(glm::vec2(100, 87.5f));  // physical (200, 175): 25 px below the centre
    rel = app.world().get<RelativeCursorPosition>(node);
    // The offset (0, 25) lies along the turned x axis, so it is divided by the node's width of 200
    // and not by its height.
    EXPECT_NEAR(rel->normalized->x, 25.0f / 200.0f, 1e-4f);
    EXPECT_NEAR(rel->normalized->y, 0.0f, 1e-4f);
}

// Layout is skipped while nothing it reads changed; these are the changes it must still see.
TEST_F(UiPointer, LayoutFollowsStyleChangesDespawnsAndWindowResizes) {
    Node row;
    row.width = Val::percent(100);
    Entity parent = spawn(row);
    Entity first = spawn(Node{.width = Val::px(30), .height = Val::px(10)}, parent);
    Entity second = spawn(Node{.width = Val::px(20), .height = Val::px(10)}, parent);
    frame(std::nullopt);
    // The children stand side by side without a gap, so the left edge of `second` is the width of
    // `first`: 30, then 50, and 0 once `first` is gone.
    EXPECT_EQ(app.world().get<ComputedNode>(second)->rect.min.x, 30.0f);
    app.world().get_mut<Node>(first)->width = Val::px(50);
    frame(std::nullopt);
    EXPECT_EQ(app.world().get<ComputedNode>(second)->rect.min.x, 50.0f);
    app.world().despawn(first);
    frame(std::nullopt);
    EXPECT_EQ(app.world().get<ComputedNode>(second)->rect.min.x, 0.0f);
    app.world().get_mut<window::Window>(window)->physical_size = {400, 300};
    frame(std::nullopt);
    EXPECT_EQ(app.world().get<ComputedNode>(parent)->rect.max.x, 400.0f);
}

}  // namespace
}  // namespace engine::ui
