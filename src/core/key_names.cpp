/*
 * Translates between bindings and their names, and from names to two kinds of display text. Two
 * tables hold the accepted names: `parse_binding` searches them, while `binding_name` goes the
 * other way and gives nothing for a key or button outside them. `binding_label` and
 * `unity_key_name` build on `binding_name` for keys and then rewrite the name by its prefix or
 * suffix, so a key added to the table also needs a look at those rewriting rules.
 */
#include "src/core/key_names.hpp"

#include <algorithm>
#include <array>

#include "engine/base/fatal.hpp"
#include "engine/window/keys.hpp"

namespace brickfire::controls {

namespace {

using engine::window::KeyCode;
using engine::window::MouseButton;

// The array size is part of the type: a name more than 91 does not compile, but a name fewer
// leaves an empty entry at the end, so change the count together with the list.
constexpr std::array<std::string_view, 91> key_names = {
    "KeyA",       "KeyB",        "KeyC",         "KeyD",    "KeyE",        "KeyF",         "KeyG",
    "KeyH",       "KeyI",        "KeyJ",         "KeyK",    "KeyL",        "KeyM",         "KeyN",
    "KeyO",       "KeyP",        "KeyQ",         "KeyR",    "KeyS",        "KeyT",         "KeyU",
    "KeyV",       "KeyW",        "KeyX",         "KeyY",    "KeyZ",        "Digit0",       "Digit1",
    "Digit2",     "Digit3",      "Digit4",       "Digit5",  "Digit6",      "Digit7",       "Digit8",
    "Digit9",     "Space",       "Tab",          "Enter",   "Backspace",   "CapsLock",     "ShiftLeft",
    "ShiftRight", "ControlLeft", "ControlRight", "AltLeft", "AltRight",    "ArrowUp",      "ArrowDown",
    "ArrowLeft",  "ArrowRight",  "Insert",       "Delete",  "Home",        "End",          "PageUp",
    "PageDown",   "Backquote",   "Minus",        "Equal",   "BracketLeft", "BracketRight", "Backslash",
    "Semicolon",  "Quote",       "Comma",        "Period",  "Slash",       "F1",           "F2",
    "F3",         "F4",          "F5",           "F6",      "F7",          "F8",           "F9",
    "F11",        "Numpad0",     "Numpad1",      "Numpad2", "Numpad3",     "Numpad4",      "Numpad5",
    "Numpad6",    "Numpad7",     "Numpad8",      "Numpad9", "NumpadEnter", "NumpadAdd",    "NumpadSubtract"};

// In button order: left, right, middle, back, forward.
constexpr std::array<std::string_view, 5> mouse_names = {"MouseLeft", "MouseRight", "MouseMiddle", "MouseBack",
                                                         "MouseForward"};

// Whether each key code is in the table, indexed by KeyCode.
const std::array<bool, static_cast<size_t>(KeyCode::Count)>& bindable_keys() {
    // Built on the first call and kept; the language makes this initialization run once even with
    // several threads. A name the window layer does not know stops the build with a fatal error
    // instead of leaving a gap.
    static const auto table = [] {
        std::array<bool, static_cast<size_t>(KeyCode::Count)> bindable{};
        for (const std::string_view name : key_names) {
            const std::optional<KeyCode> key = engine::window::key_code_from_name(name);
            if (!key) {
                engine::fatal("key table: the window layer has no key " + std::string(name));
            }
            bindable[static_cast<size_t>(*key)] = true;
        }
        return bindable;
    }();
    return table;
}

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, since an empty pattern is found at every position and
// the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The length test keeps out longer names with the same start; the digit test below works the same
// way.
bool is_letter_key(std::string_view n) { return n.size() == 4 && n.starts_with("Key"); }
bool is_digit_key(std::string_view n) { return n.size() == 6 && n.starts_with("Digit"); }

// The name without `prefix`, when it starts with it and something follows.
std::optional<std::string_view> after(std::string_view n, std::string_view prefix) {
    return n.size() > prefix.size() && n.starts_with(prefix) ? std::optional(n.substr(prefix.size())) : std::nullopt;
}
// The name without `suffix`, when it ends with it.
std::optional<std::string_view> before(std::string_view n, std::string_view suffix) {
    return n.ends_with(suffix) ? std::optional(n.substr(0, n.size() - suffix.size())) : std::nullopt;
}

// Tests run from special to general and the first match wins. ControlLeft loses its suffix,
// becomes "Control", then "Ctrl", and ends as "Left Ctrl"; BracketLeft becomes "Left Bracket" by
// the same rule.
std::string key_label(std::string_view n) {
    // F1, Tab, End, F11 ...
    if (n.size() <= 3) {
        return std::string(n);
    }
    if (is_letter_key(n)) {
        return std::string(n.substr(3));
    }
    if (is_digit_key(n)) {
        return std::string(n.substr(5));
    }
    // ArrowLeft also ends in "Left"; without the exception it would read "Left Arrow" and not
    // match "Up arrow". The right side has the same exception.
    if (const auto rest = before(n, "Left"); rest && n != "ArrowLeft") {
        return "Left " + replace_all(std::string(*rest), "Control", "Ctrl");
    }
    if (const auto rest = before(n, "Right"); rest && n != "ArrowRight") {
        return "Right " + replace_all(std::string(*rest), "Control", "Ctrl");
    }
    if (const auto direction = after(n, "Arrow")) {
        return std::string(*direction) + " arrow";
    }
    if (const auto rest = after(n, "Numpad")) {
        return "Num " + std::string(*rest);
    }
    return std::string(n);
}

// Similar steps to `key_label`, but the parts are joined without blanks and "Control" stays whole:
// Digit1 gives "Alpha1", Numpad7 "Keypad7" and ControlLeft "LeftControl". Names that fit no rule
// are returned unchanged.
std::string unity_key(std::string_view n) {
    if (is_letter_key(n)) {
        return std::string(n.substr(3));
    }
    if (is_digit_key(n)) {
        return "Alpha" + std::string(n.substr(5));
    }
    if (const auto rest = after(n, "Numpad")) {
        return "Keypad" + std::string(*rest);
    }
    if (const auto direction = after(n, "Arrow")) {
        return std::string(*direction) + "Arrow";
    }
    if (const auto rest = before(n, "Left")) {
        return "Left" + std::string(*rest);
    }
    if (const auto rest = before(n, "Right")) {
        return "Right" + std::string(*rest);
    }
    if (n == "Backspace") {
        return "BackSpace";
    }
    return n == "Backquote" ? "Tilde" : std::string(n);
}

}  // namespace

// The span points into a table with static storage, so it stays valid for the whole run.
std::span<const std::string_view> key_table_names() { return key_names; }

std::optional<Binding> parse_binding(std::string_view name) {
    if (std::find(key_names.begin(), key_names.end(), name) != key_names.end()) {
        return Binding(*engine::window::key_code_from_name(name));
    }
    const auto mouse = std::find(mouse_names.begin(), mouse_names.end(), name);
    if (mouse != mouse_names.end()) {
        // The position in `mouse_names` is used as the button kind, so the list must keep the
        // order of the enumeration: "MouseMiddle" is at index 2 and gives kind 2.
        return Binding(MouseButton{static_cast<MouseButton::Kind>(mouse - mouse_names.begin()), 0});
    }
    return std::nullopt;
}

std::optional<std::string_view> binding_name(const Binding& binding) {
    if (const KeyCode* key = std::get_if<KeyCode>(&binding)) {
        // The range test has to come first, because the key code is used as an index right after
        // it.
        if (*key < KeyCode::Count && bindable_keys()[static_cast<size_t>(*key)]) {
            return engine::window::key_code_name(*key);
        }
        return std::nullopt;
    }
    const MouseButton button = std::get<MouseButton>(binding);
    // This kind has no entry in `mouse_names`, so it must leave before the lookup below.
    if (button.kind == MouseButton::Kind::Other) {
        return std::nullopt;
    }
    return mouse_names[static_cast<size_t>(button.kind)];
}

std::string binding_label(const Binding& binding) {
    if (const MouseButton* button = std::get_if<MouseButton>(&binding)) {
        constexpr std::array<std::string_view, 5> labels = {"Mouse 1", "Mouse 2", "Mouse 3", "Mouse 4", "Mouse 5"};
        // The clamp keeps the index within the five labels, so a kind numbered above 4 reads
        // "Mouse 5" too.
        return std::string(labels[std::min<size_t>(static_cast<size_t>(button->kind), 4)]);
    }
    const std::optional<std::string_view> name = binding_name(binding);
    return name ? key_label(*name) : "?";
}

std::string unity_key_name(const Binding& binding) {
    const std::optional<std::string_view> name = binding_name(binding);
    if (!name) {
        return "None";
    }
    // Mouse names are passed on as they stand; only key names go through the rewriting rules.
    return std::holds_alternative<MouseButton>(binding) ? std::string(*name) : unity_key(*name);
}

}  // namespace brickfire::controls
