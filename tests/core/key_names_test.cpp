#include "src/core/key_names.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/window/keys.hpp"

namespace brickfire::controls {
namespace {

using engine::window::KeyCode;
using engine::window::MouseButton;

struct KeyRow {
    std::string name;
    std::string label;
    std::string unity;
};

// Every key of the table with its row label and its installed-game name.
const std::vector<KeyRow> key_rows = {
    {"KeyA", "A", "A"},
    {"KeyB", "B", "B"},
    {"KeyC", "C", "C"},
    {"KeyD", "D", "D"},
    {"KeyE", "E", "E"},
    {"KeyF", "F", "F"},
    {"KeyG", "G", "G"},
    {"KeyH", "H", "H"},
    {"KeyI", "I", "I"},
    {"KeyJ", "J", "J"},
    {"KeyK", "K", "K"},
    {"KeyL", "L", "L"},
    {"KeyM", "M", "M"},
    {"KeyN", "N", "N"},
    {"KeyO", "O", "O"},
    {"KeyP", "P", "P"},
    {"KeyQ", "Q", "Q"},
    {"KeyR", "R", "R"},
    {"KeyS", "S", "S"},
    {"KeyT", "T", "T"},
    {"KeyU", "U", "U"},
    {"KeyV", "V", "V"},
    {"KeyW", "W", "W"},
    {"KeyX", "X", "X"},
    {"KeyY", "Y", "Y"},
    {"KeyZ", "Z", "Z"},
    {"Digit0", "0", "Alpha0"},
    {"Digit1", "1", "Alpha1"},
    {"Digit2", "2", "Alpha2"},
    {"Digit3", "3", "Alpha3"},
    {"Digit4", "4", "Alpha4"},
    {"Digit5", "5", "Alpha5"},
    {"Digit6", "6", "Alpha6"},
    {"Digit7", "7", "Alpha7"},
    {"Digit8", "8", "Alpha8"},
    {"Digit9", "9", "Alpha9"},
    {"Space", "Space", "Space"},
    {"Tab", "Tab", "Tab"},
    {"Enter", "Enter", "Enter"},
    {"Backspace", "Backspace", "BackSpace"},
    {"CapsLock", "CapsLock", "CapsLock"},
    {"ShiftLeft", "Left Shift", "LeftShift"},
    {"ShiftRight", "Right Shift", "RightShift"},
    {"ControlLeft", "Left Ctrl", "LeftControl"},
    {"ControlRight", "Right Ctrl", "RightControl"},
    {"AltLeft", "Left Alt", "LeftAlt"},
    {"AltRight", "Right Alt", "RightAlt"},
    {"ArrowUp", "Up arrow", "UpArrow"},
    {"ArrowDown", "Down arrow", "DownArrow"},
    {"ArrowLeft", "Left arrow", "LeftArrow"},
    {"ArrowRight", "Right arrow", "RightArrow"},
    {"Insert", "Insert", "Insert"},
    {"Delete", "Delete", "Delete"},
    {"Home", "Home", "Home"},
    {"End", "End", "End"},
    {"PageUp", "PageUp", "PageUp"},
    {"PageDown", "PageDown", "PageDown"},
    {"Backquote", "Backquote", "Tilde"},
    {"Minus", "Minus", "Minus"},
    {"Equal", "Equal", "Equal"},
    {"BracketLeft", "Left Bracket", "LeftBracket"},
    {"BracketRight", "Right Bracket", "RightBracket"},
    {"Backslash", "Backslash", "Backslash"},
    {"Semicolon", "Semicolon", "Semicolon"},
    {"Quote", "Quote", "Quote"},
    {"Comma", "Comma", "Comma"},
    {"Period", "Period", "Period"},
    {"Slash", "Slash", "Slash"},
    {"F1", "F1", "F1"},
    {"F2", "F2", "F2"},
    {"F3", "F3", "F3"},
    {"F4", "F4", "F4"},
    {"F5", "F5", "F5"},
    {"F6", "F6", "F6"},
    {"F7", "F7", "F7"},
    {"F8", "F8", "F8"},
    {"F9", "F9", "F9"},
    {"F11", "F11", "F11"},
    {"Numpad0", "Num 0", "Keypad0"},
    {"Numpad1", "Num 1", "Keypad1"},
    {"Numpad2", "Num 2", "Keypad2"},
    {"Numpad3", "Num 3", "Keypad3"},
    {"Numpad4", "Num 4", "Keypad4"},
    {"Numpad5", "Num 5", "Keypad5"},
    {"Numpad6", "Num 6", "Keypad6"},
    {"Numpad7", "Num 7", "Keypad7"},
    {"Numpad8", "Num 8", "Keypad8"},
    {"Numpad9", "Num 9", "Keypad9"},
    {"NumpadEnter", "Num Enter", "KeypadEnter"},
    {"NumpadAdd", "Num Add", "KeypadAdd"},
    {"NumpadSubtract", "Num Subtract", "KeypadSubtract"},
};

TEST(KeyTable, HoldsTheNinetyOneKeysInOrder) {
    ASSERT_EQ(key_table_names().size(), 91u);
    ASSERT_EQ(key_rows.size(), 91u);
    for (size_t i = 0; i < key_rows.size(); ++i) {
        EXPECT_EQ(key_table_names()[i], key_rows[i].name);
    }
}

TEST(KeyTable, EveryKeyParsesNamesLabelsAndTranslates) {
    std::set<KeyCode> codes;
    for (const KeyRow& row : key_rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Binding> binding = parse_binding(row.name);
        ASSERT_TRUE(binding.has_value());
        ASSERT_TRUE(std::holds_alternative<KeyCode>(*binding));
        codes.insert(std::get<KeyCode>(*binding));
        EXPECT_EQ(binding_name(*binding), row.name);
        EXPECT_EQ(binding_label(*binding), row.label);
        EXPECT_EQ(unity_key_name(*binding), row.unity);
    }
    EXPECT_EQ(codes.size(), 91u);  // no two names share a physical key
}

TEST(KeyTable, MouseButtons) {
    struct Row {
        MouseButton button;
        std::optional<std::string_view> name;
        std::string label;
        std::string unity;
    };
    const std::vector<Row> rows = {
        {MouseButton::left(), "MouseLeft", "Mouse 1", "MouseLeft"},
        {MouseButton::right(), "MouseRight", "Mouse 2", "MouseRight"},
        {MouseButton::middle(), "MouseMiddle", "Mouse 3", "MouseMiddle"},
        {MouseButton::back(), "MouseBack", "Mouse 4", "MouseBack"},
        {MouseButton::forward(), "MouseForward", "Mouse 5", "MouseForward"},
        {MouseButton::other_button(9), std::nullopt, "Mouse 5", "None"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label + " " + row.unity);
        EXPECT_EQ(binding_name(row.button), row.name);
        EXPECT_EQ(binding_label(row.button), row.label);
        EXPECT_EQ(unity_key_name(row.button), row.unity);
        if (row.name) {
            EXPECT_EQ(parse_binding(*row.name), Binding(row.button));
        }
    }
}

TEST(KeyTable, KeysOutsideTheTableHaveNoName) {
    for (const KeyCode key :
         {KeyCode::F10, KeyCode::F12, KeyCode::Escape, KeyCode::SuperLeft, KeyCode::NumpadDecimal}) {
        SCOPED_TRACE(std::string(engine::window::key_code_name(key)));
        EXPECT_EQ(binding_name(key), std::nullopt);
        EXPECT_EQ(binding_label(key), "?");
        EXPECT_EQ(unity_key_name(key), "None");
        EXPECT_EQ(parse_binding(engine::window::key_code_name(key)), std::nullopt);
    }
}

TEST(KeyTable, ParsingIsExact) {
    for (const std::string_view text : {"keyf", "KeyF ", " KeyF", "", "mouseleft", "Mouse 1", "F10", "Escape"}) {
        EXPECT_EQ(parse_binding(text), std::nullopt) << "\"" << text << "\"";
    }
}

}  // namespace
}  // namespace brickfire::controls
