#pragma once
// Keyboard and mouse state as the frame sees it. Keys are physical positions named by their
// W3C UI Events code values (KeyA is the key left of S on any layout).

#include <algorithm>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace engine::window {

enum class KeyCode : uint16_t {
    Unidentified,
    KeyA,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Digit0,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Escape,
    Enter,
    Tab,
    Space,
    Backspace,
    CapsLock,
    ShiftLeft,
    ShiftRight,
    ControlLeft,
    ControlRight,
    AltLeft,
    AltRight,
    SuperLeft,
    SuperRight,
    ArrowUp,
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Backquote,
    Minus,
    Equal,
    BracketLeft,
    BracketRight,
    Backslash,
    Semicolon,
    Quote,
    Comma,
    Period,
    Slash,
    IntlBackslash,
    ContextMenu,
    PrintScreen,
    ScrollLock,
    Pause,
    NumLock,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    F16,
    F17,
    F18,
    F19,
    F20,
    F21,
    F22,
    F23,
    F24,
    Numpad0,
    Numpad1,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    NumpadEnter,
    NumpadAdd,
    NumpadSubtract,
    NumpadMultiply,
    NumpadDivide,
    NumpadDecimal,
    NumpadEqual,
    Count
};

// A mouse button: the five named ones, or another with its number.
struct MouseButton {
    enum class Kind : uint8_t { Left, Right, Middle, Back, Forward, Other };
    Kind kind = Kind::Left;
    uint16_t other = 0;  // meaningful only for Kind::Other

    static constexpr MouseButton left() { return {Kind::Left, 0}; }
    static constexpr MouseButton right() { return {Kind::Right, 0}; }
    static constexpr MouseButton middle() { return {Kind::Middle, 0}; }
    static constexpr MouseButton back() { return {Kind::Back, 0}; }
    static constexpr MouseButton forward() { return {Kind::Forward, 0}; }
    static constexpr MouseButton other_button(uint16_t number) { return {Kind::Other, number}; }
    friend constexpr bool operator==(MouseButton, MouseButton) = default;
};

// Held / just pressed / just released state of buttons of one kind. The platform layer presses
// and releases; systems may also write it (automated runs inject and clear input).
template <typename T>
class ButtonInput {
public:
    void press(T button) {
        if (!pressed(button)) {
            held_.push_back(button);
            just_pressed_.push_back(button);
        }
    }
    void release(T button) {
        if (std::erase(held_, button) > 0) {
            just_released_.push_back(button);
        }
    }
    void release_all() {
        for (T button : held_) {
            just_released_.push_back(button);
        }
        held_.clear();
    }
    bool pressed(T button) const { return contains(held_, button); }
    bool just_pressed(T button) const { return contains(just_pressed_, button); }
    bool just_released(T button) const { return contains(just_released_, button); }
    // In the order they went down this frame.
    const std::vector<T>& get_just_pressed() const { return just_pressed_; }
    const std::vector<T>& get_pressed() const { return held_; }
    // Forgets this frame's transitions; called at the start of every frame before new input.
    void clear() {
        just_pressed_.clear();
        just_released_.clear();
    }
    // Forgets everything, held buttons included.
    void reset_all() {
        held_.clear();
        clear();
    }

private:
    static bool contains(const std::vector<T>& list, T button) {
        return std::find(list.begin(), list.end(), button) != list.end();
    }
    std::vector<T> held_;
    std::vector<T> just_pressed_;
    std::vector<T> just_released_;
};

enum class ScrollUnit : uint8_t { Line, Pixel };

// Mouse motion of one frame, added up over all its events, in physical pixels.
struct AccumulatedMouseMotion {
    glm::vec2 delta{0.0f};
};

// Wheel turn of one frame, added up; y is positive when turned away from the user.
struct AccumulatedMouseScroll {
    ScrollUnit unit = ScrollUnit::Line;
    glm::vec2 delta{0.0f};
};

// One wheel event.
struct MouseWheel {
    ScrollUnit unit = ScrollUnit::Line;
    float x = 0.0f;
    float y = 0.0f;
};

// One motion event.
struct MouseMotion {
    glm::vec2 delta{0.0f};
};

}  // namespace engine::window
