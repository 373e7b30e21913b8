/*
 * Checks the key bindings from the file to the action queries. The first part writes controls.json
 * into a temporary configuration folder, loads it and compares the table, or saves a table and
 * compares the text. Loading fills whatever the file does not settle from the defaults, while
 * saving writes only the entries the map holds. The later tests need no file: they press keys and
 * buttons on input objects by hand, with clear() standing for the end of a frame, and ask for
 * conflicts, captured bindings and pressed actions.
 */
#include "src/core/controls.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "tests/core/config_folder.hpp"

namespace brickfire::controls {
namespace {

using engine::window::ButtonInput;
using engine::window::KeyCode;
using engine::window::MouseButton;

class ControlsFile : public ::testing::Test {
protected:
    // Redirects XDG_CONFIG_HOME before the test body runs and restores it afterwards, so the tests
    // neither read nor overwrite the player's own bindings.
    testing::ConfigFolder config;
};

TEST_F(ControlsFile, NoFileGivesTheDefaultTable) {
    const Controls controls = load_controls();
    // Together with the fifteen lookups below, the size proves that the table holds these actions
    // and no others.
    ASSERT_EQ(controls.size(), 15u);
    const std::vector<std::pair<ControlAction, Binding>> expected = {
        {ControlAction::Slot1, KeyCode::Digit1},    {ControlAction::Slot2, KeyCode::Digit2},
        {ControlAction::Slot3, KeyCode::Digit3},    {ControlAction::Slot4, KeyCode::Digit4},
        {ControlAction::Slot5, KeyCode::Digit5},    {ControlAction::Slot6, KeyCode::Digit6},
        {ControlAction::Forward, KeyCode::KeyW},    {ControlAction::Back, KeyCode::KeyS},
        {ControlAction::Left, KeyCode::KeyA},       {ControlAction::Right, KeyCode::KeyD},
        {ControlAction::Jump, KeyCode::Space},      {ControlAction::Fire, MouseButton::left()},
        {ControlAction::Aim, MouseButton::right()}, {ControlAction::Reload, KeyCode::KeyR},
        {ControlAction::FreeCamera, KeyCode::KeyV}};
    for (const auto& [action, binding] : expected) {
        EXPECT_EQ(controls.at(action), binding) << action_key(action);
    }
}

struct FileCase {
    // Serves as the end of the test's name too, hence underscores rather than spaces or dashes.
    std::string name;
    std::string file;
    Binding jump;  // what "jump" ends up bound to
    Binding fire;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ControlsFileCases : public ::testing::TestWithParam<FileCase> {
protected:
    testing::ConfigFolder config;
};

TEST_P(ControlsFileCases, Load) {
    config.put("controls.json", GetParam().file);
    const Controls controls = load_controls();
    // The count stays at fifteen whatever the file says: left-out actions are filled in and
    // unknown ones such as "dance" are not added.
    EXPECT_EQ(controls.size(), 15u);
    EXPECT_EQ(controls.at(ControlAction::Jump), GetParam().jump);
    EXPECT_EQ(controls.at(ControlAction::Fire), GetParam().fire);
    // None of the files mentions "forward", so it must come through with its default every time.
    EXPECT_EQ(controls.at(ControlAction::Forward), Binding(KeyCode::KeyW));
}

// Two kinds of failure are told apart. A bad entry costs only itself: in "wrong_case_ignored" jump
// falls back to Space while fire still becomes MouseRight. A bad file costs everything: in
// "number_value" the valid "fire": "KeyE" is dropped as well, and fire stays on MouseLeft.
INSTANTIATE_TEST_SUITE_P(
    Files, ControlsFileCases,
    ::testing::Values(
        FileCase{"only_jump", R"({"jump": "KeyF"})", KeyCode::KeyF, MouseButton::left()},
        FileCase{"mouse_and_key", R"({"fire": "KeyE", "jump": "MouseBack"})", MouseButton::back(), KeyCode::KeyE},
        FileCase{"wrong_case_ignored", R"({"jump": "keyf", "fire": "MouseRight"})", KeyCode::Space,
                 MouseButton::right()},
        FileCase{"reserved_key_ignored", R"({"jump": "F10"})", KeyCode::Space, MouseButton::left()},
        FileCase{"escape_ignored", R"({"jump": "Escape"})", KeyCode::Space, MouseButton::left()},
        FileCase{"unknown_action_ignored", R"({"dance": "KeyF", "jump": "KeyG"})", KeyCode::KeyG, MouseButton::left()},
        FileCase{"repeated_key_last_wins", R"({"jump": "KeyF", "jump": "KeyH"})", KeyCode::KeyH, MouseButton::left()},
        // A value that is no string makes the whole file invalid.
        FileCase{"number_value", R"({"fire": "KeyE", "jump": 5})", KeyCode::Space, MouseButton::left()},
        FileCase{"not_an_object", R"(["KeyF"])", KeyCode::Space, MouseButton::left()},
        FileCase{"broken_json", R"({"jump": "KeyF")", KeyCode::Space, MouseButton::left()}),
    [](const auto& info) { return info.param.name; });

// KeyQ is no default binding, so both actions can only have got it from the file. Loading does not
// resolve the clash, and a single press counts for both.
TEST_F(ControlsFile, SharedKeyStaysOnBothActionsAndFiresBoth) {
    config.put("controls.json", R"({"forward": "KeyQ", "jump": "KeyQ"})");
    const Controls controls = load_controls();
    ButtonInput<KeyCode> keys;
    ButtonInput<MouseButton> mouse;
    keys.press(KeyCode::KeyQ);
    const ActionInput input{keys, mouse, controls};
    EXPECT_TRUE(action_just_pressed(input, ControlAction::Forward));
    EXPECT_TRUE(action_just_pressed(input, ControlAction::Jump));
}

// The text is compared exactly: entries sorted by action name, two spaces of indentation, and no
// newline after the closing brace.
TEST_F(ControlsFile, SavingTheDefaultsWritesFifteenSortedLines) {
    save_controls(default_controls());
    EXPECT_EQ(config.text("controls.json"),
              "{\n"
              "  \"aim\": \"MouseRight\",\n"
              "  \"back\": \"KeyS\",\n"
              "  \"fire\": \"MouseLeft\",\n"
              "  \"forward\": \"KeyW\",\n"
              "  \"free_camera\": \"KeyV\",\n"
              "  \"jump\": \"Space\",\n"
              "  \"left\": \"KeyA\",\n"
              "  \"reload\": \"KeyR\",\n"
              "  \"right\": \"KeyD\",\n"
              "  \"slot1\": \"Digit1\",\n"
              "  \"slot2\": \"Digit2\",\n"
              "  \"slot3\": \"Digit3\",\n"
              "  \"slot4\": \"Digit4\",\n"
              "  \"slot5\": \"Digit5\",\n"
              "  \"slot6\": \"Digit6\"\n"
              "}");
}

TEST_F(ControlsFile, UnnamedBindingsAreLeftOutAndReadBackAsDefaults) {
    Controls controls = default_controls();
    // F12 is reserved and has no name in the file format, so the entry is skipped on saving and
    // jump comes back as Space.
    controls[ControlAction::Jump] = KeyCode::F12;
    controls[ControlAction::Aim] = MouseButton::other_button(7);
    // The counterexample: this key does have a name, so it must survive saving and loading.
    controls[ControlAction::Reload] = KeyCode::NumpadEnter;
    save_controls(controls);
    const std::string text = config.text("controls.json");
    EXPECT_EQ(text.find("\"jump\""), std::string::npos);
    EXPECT_EQ(text.find("\"aim\""), std::string::npos);
    const Controls read = load_controls();
    EXPECT_EQ(read.at(ControlAction::Jump), Binding(KeyCode::Space));
    EXPECT_EQ(read.at(ControlAction::Reload), Binding(KeyCode::NumpadEnter));
}

// Saving does not fill in missing actions the way loading does.
TEST_F(ControlsFile, EmptyMapIsWrittenAsEmptyObject) {
    save_controls(Controls{});
    EXPECT_EQ(config.text("controls.json"), "{}");
}

TEST_F(ControlsFile, UnwritableFolderLogsAWarning) {
    // A regular file where the configuration folder should be: no "brickfire" folder can be
    // created below it, so the save must fail, even for a user with full permissions.
    const auto blocker = config.temp.put("blocker", "x");
    // Overrides the fixture's redirection; its destructor still restores the value from before the
    // test.
    env::set("XDG_CONFIG_HOME", blocker.string());
    engine::log::Capture capture;
    save_controls(default_controls());
    EXPECT_TRUE(capture.contains(engine::log::Level::warn,
                                 "could not save key bindings to " + blocker.string() + "/brickfire/controls.json: "));
}

// The last argument is the action being rebound, and it never conflicts with itself. KeyW wanted
// for Back reports Forward, whereas KeyW wanted for Forward reports nothing.
TEST(Conflicts, FirstOtherActionInIndexOrder) {
    Controls controls = default_controls();
    EXPECT_EQ(find_conflicting_action(controls, KeyCode::KeyW, ControlAction::Back), ControlAction::Forward);
    EXPECT_EQ(find_conflicting_action(controls, KeyCode::KeyW, ControlAction::Forward), std::nullopt);
    EXPECT_EQ(find_conflicting_action(controls, KeyCode::KeyQ, ControlAction::Jump), std::nullopt);
    EXPECT_EQ(find_conflicting_action(controls, MouseButton::left(), ControlAction::Jump), ControlAction::Fire);
    controls[ControlAction::Reload] = KeyCode::Digit1;
    // Slot1 and Reload now both hold Digit1; Slot1 is the one asking, so Reload is the answer.
    EXPECT_EQ(find_conflicting_action(controls, KeyCode::Digit1, ControlAction::Slot1), ControlAction::Reload);
    // An action missing from the map counts with its default binding.
    controls.erase(ControlAction::Jump);
    EXPECT_EQ(find_conflicting_action(controls, KeyCode::Space, ControlAction::Fire), ControlAction::Jump);
}

// Keys are looked at before mouse buttons, and inputs that cannot be bound are passed over rather
// than ending the search. With F12 and MouseBack down, the reserved key is skipped and MouseBack
// is captured.
TEST(Capture, KeyBeatsMouseAndReservedKeysCaptureNothing) {
    struct Case {
        std::string name;
        std::vector<KeyCode> keys;
        std::vector<MouseButton> buttons;
        std::optional<Binding> captured;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}, std::nullopt},
        {"reserved_keys", {KeyCode::F10, KeyCode::F12, KeyCode::Escape}, {}, std::nullopt},
        {"key_and_mouse", {KeyCode::KeyK}, {MouseButton::left()}, KeyCode::KeyK},
        {"reserved_then_table_key", {KeyCode::Escape, KeyCode::KeyB}, {}, KeyCode::KeyB},
        {"reserved_key_and_mouse", {KeyCode::F12}, {MouseButton::back()}, MouseButton::back()},
        {"unnamed_button", {}, {MouseButton::other_button(8), MouseButton::middle()}, MouseButton::middle()},
    };
    // Fresh inputs for each case, so that no press carries over to the next.
    for (const Case& c : cases) {
        ButtonInput<KeyCode> keys;
        ButtonInput<MouseButton> mouse;
        for (const KeyCode key : c.keys) {
            keys.press(key);
        }
        for (const MouseButton button : c.buttons) {
            mouse.press(button);
        }
        EXPECT_EQ(pressed_binding(keys, mouse), c.captured) << c.name;
    }
}

TEST(Capture, KeyHeldFromAnEarlierFrameIsNotPressedAgain) {
    ButtonInput<KeyCode> keys;
    ButtonInput<MouseButton> mouse;
    keys.press(KeyCode::KeyA);
    // Ends the frame: the key stays held but is no longer newly pressed, and only new presses are
    // captured.
    keys.clear();
    EXPECT_EQ(pressed_binding(keys, mouse), std::nullopt);
}

TEST(ActionInputView, HeldAndJustPressedFollowTheBindings) {
    Controls controls = default_controls();
    // Puts Fire on a key while Aim stays on the right mouse button, so that both devices are
    // covered.
    controls[ControlAction::Fire] = KeyCode::KeyF;
    ButtonInput<KeyCode> keys;
    ButtonInput<MouseButton> mouse;
    keys.press(KeyCode::KeyF);
    mouse.press(MouseButton::right());
    // Built once and used to the end of the test: the later answers change with keys and mouse, so
    // it refers to the live inputs and these must outlive it.
    const ActionInput input{keys, mouse, controls};
    EXPECT_TRUE(action_just_pressed(input, ControlAction::Fire));
    EXPECT_TRUE(action_pressed(input, ControlAction::Aim));
    EXPECT_FALSE(action_pressed(input, ControlAction::Forward));
    keys.clear();
    mouse.clear();
    // After clear() the hold remains and only the fresh press is gone, which separates the two
    // queries.
    EXPECT_TRUE(action_pressed(input, ControlAction::Fire));
    EXPECT_FALSE(action_just_pressed(input, ControlAction::Fire));
    // Releasing the button ends the hold.
    mouse.release(MouseButton::right());
    EXPECT_FALSE(action_pressed(input, ControlAction::Aim));
}

// The same query made from inside a system, where action_input() gathers the table and both inputs
// from the world. All three resources are therefore inserted before the update.
TEST(ActionInputView, SystemReadsTheResources) {
    engine::app::App app;
    app.insert_resource(default_controls());
    app.insert_resource(ButtonInput<KeyCode>{});
    app.insert_resource(ButtonInput<MouseButton>{});
    app.world().res_mut<ButtonInput<KeyCode>>().press(KeyCode::Space);
    // Captured by reference and set by the system, so it must live until the update has run.
    bool jumped = false;
    app.add_systems<engine::app::Update>(engine::app::system(
        "jump", [&jumped](engine::Sys& sys) { jumped = action_just_pressed(action_input(sys), ControlAction::Jump); }));
    app.update_with_delta(0.0);
    EXPECT_TRUE(jumped);
}

}  // namespace
}  // namespace brickfire::controls
