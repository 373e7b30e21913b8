/*
 * Drives the buttons, press effects and slider of a built screen by writing pointer states
 * straight onto its hit areas, with no real pointer. The fixture runs an app in which the build
 * system is followed by four input systems. A test sets states, calls frame(), and then looks at
 * the screen record, the highlight colour, or the clicks and slider values that frame() gathers
 * from messages. States stay until a test changes them, and the gathered lists grow over a whole
 * test.
 */
#include "src/ui/screen_input.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/app/labels.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/ui/build_screens.hpp"
#include "src/ui/ngui.hpp"
#include "tests/ui/screen_kit.hpp"

namespace brickfire::ngui {
namespace {

using engine::ecs::Entity;
using engine::ui::Interaction;
using engine::window::MouseButton;
using testing::node;
using testing::widget;

constexpr Rgba white{1, 1, 1, 1};
constexpr Rgba red{1, 0, 0, 1};
constexpr Rgba blue{0, 0, 1, 1};

// 0 root, 1 plain button, 2 button tinting 3 (pressed red, hover blue), 3 its background,
// 4 button with a press: moves 5, shows 6, hides 7, 8 slider 200 wide with thumb 9,
// 10 button with only a hover colour, 11 backdrop button.
std::vector<NodeDef> input_nodes() {
    std::vector<NodeDef> nodes = {node("Root"),     node("Play", 0),      node("Buy", 0),
                                  node("BuyBg", 2), node("Hold", 0),      node("Knob", 0),
                                  node("Glow", 0),  node("Idle", 0),      node("Volume", 0, {0, -200}),
                                  node("Thumb", 8), node("HoverOnly", 0), node("Backdrop", 0)};
    for (NodeDef& n : nodes) {
        if (&n != &nodes[0]) n.widget = widget(100, 20);
    }
    nodes[1].button = ButtonDef{};
    nodes[2].button = ButtonDef{};
    nodes[2].button->tween = 3;
    nodes[2].button->pressed_color = red;
    nodes[2].button->hover_color = blue;
    nodes[4].button = ButtonDef{};
    nodes[4].press = PressDef{{MoverDef{5, {0, 0}, {3, -3}}}, {6}, {7}};
    nodes[8].widget = widget(200, 20);
    nodes[8].slider = SliderDef{0.5f, 9};
    nodes[10].button = ButtonDef{};
    nodes[10].button->hover_color = blue;
    nodes[11].button = ButtonDef{};
    nodes[11].button->backdrop = true;
    return nodes;
}

class PointerInput : public ::testing::Test {
protected:
    PointerInput() {
        app.add_message<engine::window::WindowResized>();
        app.add_message<NguiClick>();
        app.add_message<NguiSlider>();
        app.init_resource<engine::window::ButtonInput<MouseButton>>();
        // Building comes first in the chain, because the four input systems work on the hit areas
        // it makes.
        app.add_systems<engine::app::Update>(
            engine::app::chain(BKFR_SYSTEM(build_ngui_screens),
                               engine::app::group(BKFR_SYSTEM(highlight_hits), BKFR_SYSTEM(button_feedback),
                                                  BKFR_SYSTEM(emit_clicks), BKFR_SYSTEM(drag_sliders))));
        engine::window::Window window;
        window.physical_size = {1366, 768};
        window_entity = app.world().spawn(std::move(window), engine::window::PrimaryWindow{});
        root = app.world().spawn(make_screen(input_nodes()));
        // The screen has to be built before a test touches a hit area: the helpers look the entity
        // up in screen().hits and write to its components.
        frame();
        frame();
    }

    // One frame; the left button goes down in it when `click`.
    void frame(bool click = false) {
        auto& mouse = app.world().res_mut<engine::window::ButtonInput<MouseButton>>();
        // Clears the last frame's input first, so that a press counts as new only in its own
        // frame.
        mouse.clear();
        if (click) {
            mouse.press(MouseButton::left());
        } else {
            // The button is up in such frames even where a node stays Pressed, so what still
            // happens then follows from the node's state and not from the button.
            mouse.release_all();
        }
        app.update_with_delta(1.0 / 60.0);
        // The cursor remembers what it has read, so a message is gathered once although the lists
        // are not emptied between frames.
        for (const NguiClick& c : app.world().read(click_cursor)) clicks.push_back(c.name);
        for (const NguiSlider& s : app.world().read(slider_cursor)) sliders.push_back(s.value);
    }

    void set_state(uint64_t node, Interaction state) { *app.world().get_mut<Interaction>(screen().hits[node]) = state; }
    // x runs from -0.5 at the left edge to 0.5 at the right; larger values lie outside the area.
    void set_cursor_x(uint64_t node, float x) {
        app.world().get_mut<engine::ui::RelativeCursorPosition>(screen().hits[node])->normalized = glm::vec2(x, 0.0f);
    }
    void grab(engine::window::CursorGrab mode) {
        app.world().get_mut<engine::window::Window>(window_entity)->cursor.grab = mode;
    }
    glm::vec4 highlight_of(uint64_t node) {
        return app.world().get<engine::ui::BackgroundColor>(screen().hits[node])->color;
    }
    const NguiScreen& screen() { return *app.world().get<NguiScreen>(root); }

    engine::app::App app;
    Entity window_entity;
    Entity root;
    engine::ecs::MessageCursor<NguiClick> click_cursor;
    engine::ecs::MessageCursor<NguiSlider> slider_cursor;
    std::vector<std::string> clicks;
    std::vector<float> sliders;
};

// A click needs two things in one frame: the button going down and a node being Pressed. Hold is
// Pressed twice here, but only the frame with the button down gives its click.
TEST_F(PointerInput, APressThatBeginsWithTheButtonIsOneClick) {
    set_state(1, Interaction::Pressed);
    frame(true);
    EXPECT_EQ(clicks, std::vector<std::string>{"Play"});
    // Holding and sliding onto another hit area gives no second click; a new press does.
    set_state(1, Interaction::None);
    set_state(4, Interaction::Pressed);
    frame();
    EXPECT_EQ(clicks.size(), 1u);
    set_state(4, Interaction::None);
    frame();
    set_state(4, Interaction::Pressed);
    frame(true);
    EXPECT_EQ(clicks, (std::vector<std::string>{"Play", "Hold"}));
}

TEST_F(PointerInput, AGrabbedCursorClicksNothingAndClearsHighlights) {
    set_state(1, Interaction::Hovered);
    frame();
    EXPECT_EQ(highlight_of(1), glm::vec4(1, 1, 1, 0.08f));
    grab(engine::window::CursorGrab::Locked);
    set_state(1, Interaction::Pressed);
    frame(true);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(highlight_of(1), glm::vec4(0.0f));
    // Press feedback takes no press while grabbed.
    set_state(2, Interaction::Pressed);
    frame();
    EXPECT_EQ(screen().nodes[3].widget->color, white);
}

// A node with a pressed colour, a press effect or the backdrop flag keeps a clear highlight. Node
// 10 has a hover colour only, so it still darkens on a press. The rows share one screen and run in
// order: node 1 goes from pressed to hovered to none.
TEST_F(PointerInput, HighlightsOnlyWhereANodeHasNoFeedbackOfItsOwn) {
    const struct {
        uint64_t node;
        Interaction state;
        glm::vec4 colour;
    } cases[] = {
        {1, Interaction::Pressed, {0, 0, 0, 0.15f}},  {1, Interaction::Hovered, {1, 1, 1, 0.08f}},
        {1, Interaction::None, {0, 0, 0, 0}},         {2, Interaction::Pressed, {0, 0, 0, 0}},
        {4, Interaction::Hovered, {0, 0, 0, 0}},      {11, Interaction::Pressed, {0, 0, 0, 0}},
        {10, Interaction::Pressed, {0, 0, 0, 0.15f}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.node);
        set_state(test.node, test.state);
        frame();
        EXPECT_EQ(highlight_of(test.node), test.colour);
    }
}

// The base colour is the one from before the first change: the target goes from white to blue, red
// and back to white, even though it was turned green in between.
TEST_F(PointerInput, ButtonColoursFollowHoverAndPressAndReturnToTheFirstSeen) {
    set_state(2, Interaction::Hovered);
    frame();
    EXPECT_EQ(screen().nodes[3].widget->color, blue);
    set_state(2, Interaction::Pressed);
    frame();
    EXPECT_EQ(screen().nodes[3].widget->color, red);
    EXPECT_TRUE(screen().color_dirty.contains(3));
    // Other code recolours the target; the next change puts the remembered base back.
    set_node_color(*app.world().get_mut<NguiScreen>(root), 3, Rgba{0, 1, 0, 1});
    set_state(2, Interaction::None);
    frame();
    EXPECT_EQ(screen().nodes[3].widget->color, white);
    // Without a pressed colour a hover colour shows nothing.
    set_state(10, Interaction::Hovered);
    frame();
    EXPECT_EQ(screen().nodes[10].widget->color, white);
}

// Release does not remove the entries made by the press but writes the opposite values, so
// `positions` still holds node 5 and `active` still holds 6 and 7.
TEST_F(PointerInput, PressMovesShowsAndHides) {
    set_state(4, Interaction::Pressed);
    frame();
    EXPECT_EQ(screen().positions.at(5), glm::vec2(3, -3));
    EXPECT_TRUE(screen().active.at(6));
    EXPECT_FALSE(screen().active.at(7));
    set_state(4, Interaction::None);
    frame();
    EXPECT_EQ(screen().positions.at(5), glm::vec2(0, 0));  // at `up`, not the layout position
    EXPECT_FALSE(screen().active.at(6));
    EXPECT_TRUE(screen().active.at(7));
}

// The value is x + 0.5 held within 0 to 1: -0.5 gives 0, 0.25 gives 0.75, and 3 and 5 both give 1,
// so the last frame sends no message. Pressing the slider also gives a click with its name. Unlike
// a click, a drag goes on under a grabbed cursor.
TEST_F(PointerInput, APressedSliderFollowsTheCursorAlsoWhileGrabbed) {
    set_cursor_x(8, -0.5f);
    set_state(8, Interaction::Pressed);
    frame(true);
    EXPECT_EQ(clicks, std::vector<std::string>{"Volume"});
    EXPECT_EQ(sliders, std::vector<float>{0.0f});
    EXPECT_EQ(screen().sliders.at(8), 0.0f);
    frame();  // the same place writes nothing
    EXPECT_EQ(sliders.size(), 1u);
    grab(engine::window::CursorGrab::Confined);
    set_cursor_x(8, 0.25f);
    frame();
    EXPECT_EQ(sliders, (std::vector<float>{0.0f, 0.75f}));
    set_cursor_x(8, 3.0f);
    frame();
    set_cursor_x(8, 5.0f);
    frame();
    EXPECT_EQ(sliders, (std::vector<float>{0.0f, 0.75f, 1.0f}));
}

}  // namespace
}  // namespace brickfire::ngui
