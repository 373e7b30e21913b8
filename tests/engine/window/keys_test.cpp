/*
 * Checks key names, the mapping from SDL scancodes to key codes, and the pressed state that
 * ButtonInput keeps from frame to frame. The name and scancode tests call plain lookup functions.
 * The state tests drive a ButtonInput by hand: press and release record transitions, and clear
 * drops those while held keys stay held. No window is needed.
 */
#include "engine/window/keys.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

namespace engine::window {
namespace {

TEST(KeyNames, EveryKeyRoundTripsThroughItsName) {
    // Count is one past the last key, and 0 is left out. Two keys sharing a name would fail here,
    // since a name leads back to only one key.
    for (int i = 1; i < static_cast<int>(KeyCode::Count); ++i) {
        const auto key = static_cast<KeyCode>(i);
        const std::string_view name = key_code_name(key);
        ASSERT_NE(name, "Unidentified") << i;
        EXPECT_EQ(key_code_from_name(name), key) << name;
    }
}

TEST(KeyNames, NamesAreExactAndUnknownNamesAreRefused) {
    EXPECT_EQ(key_code_from_name("KeyA"), KeyCode::KeyA);
    EXPECT_EQ(key_code_from_name("NumpadSubtract"), KeyCode::NumpadSubtract);
    EXPECT_EQ(key_code_from_name("keya"), std::nullopt);
    EXPECT_EQ(key_code_from_name("Unidentified"), std::nullopt);
    EXPECT_EQ(key_code_from_name(""), std::nullopt);
}

TEST(KeyNames, ScancodesMapToPhysicalPositions) {
    struct Case {
        SDL_Scancode scancode;
        KeyCode key;
    };
    // SDL numbers the digit row 1 to 9 and then 0, so the code for 0 comes after 9 and needs its
    // own check.
    const Case cases[] = {
        {SDL_SCANCODE_A, KeyCode::KeyA},
        {SDL_SCANCODE_0, KeyCode::Digit0},
        {SDL_SCANCODE_1, KeyCode::Digit1},
        {SDL_SCANCODE_GRAVE, KeyCode::Backquote},
        {SDL_SCANCODE_LCTRL, KeyCode::ControlLeft},
        {SDL_SCANCODE_RALT, KeyCode::AltRight},
        {SDL_SCANCODE_KP_ENTER, KeyCode::NumpadEnter},
        {SDL_SCANCODE_KP_MINUS, KeyCode::NumpadSubtract},
        {SDL_SCANCODE_F12, KeyCode::F12},
        {SDL_SCANCODE_APOSTROPHE, KeyCode::Quote},
        {SDL_SCANCODE_UNKNOWN, KeyCode::Unidentified},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_from_sdl_scancode(c.scancode), c.key) << key_code_name(c.key);
    }
    // The lookup must also take values outside the scancode range: -1 lies just below it and
    // SDL_NUM_SCANCODES just past its end.
    EXPECT_EQ(key_from_sdl_scancode(-1), KeyCode::Unidentified);
    EXPECT_EQ(key_from_sdl_scancode(SDL_NUM_SCANCODES), KeyCode::Unidentified);
}

TEST(ButtonInputState, TracksHeldAndThisFramesTransitions) {
    ButtonInput<KeyCode> keys;
    keys.press(KeyCode::KeyW);
    keys.press(KeyCode::KeyW);  // a repeat is no new press
    EXPECT_TRUE(keys.pressed(KeyCode::KeyW));
    EXPECT_EQ(keys.get_just_pressed().size(), 1u);
    keys.clear();
    EXPECT_TRUE(keys.pressed(KeyCode::KeyW));
    EXPECT_FALSE(keys.just_pressed(KeyCode::KeyW));
    keys.release(KeyCode::KeyW);
    EXPECT_TRUE(keys.just_released(KeyCode::KeyW));
    EXPECT_FALSE(keys.pressed(KeyCode::KeyW));
    keys.release(KeyCode::KeyS);  // never held: no transition
    EXPECT_FALSE(keys.just_released(KeyCode::KeyS));
}

TEST(ButtonInputState, OtherMouseButtonsAreDistinguishedByNumber) {
    ButtonInput<MouseButton> mouse;
    mouse.press(MouseButton::other_button(8));
    EXPECT_TRUE(mouse.pressed(MouseButton::other_button(8)));
    EXPECT_FALSE(mouse.pressed(MouseButton::other_button(9)));
    // Releasing everything must report the same transition for a held button as a single release
    // does.
    mouse.release_all();
    EXPECT_TRUE(mouse.just_released(MouseButton::other_button(8)));
}

}  // namespace
}  // namespace engine::window
