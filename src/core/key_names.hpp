#pragma once
// Bindings of the player's actions and how they are named: the 91 keys a binding may name (by
// their W3C code values), the five named mouse buttons, the short labels of the key-mapping
// rows and the installed game's own key names.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/window/input.hpp"

namespace brickfire::controls {

// A keyboard key (by physical position) or a mouse button.
using Binding = std::variant<engine::window::KeyCode, engine::window::MouseButton>;

// The names of the keys that can be bound, in table order. F10, F12 and Escape are not among
// them: the game keeps those keys for itself.
std::span<const std::string_view> key_table_names();

// The binding of a key-table name or mouse-button name, compared exactly; none otherwise.
std::optional<Binding> parse_binding(std::string_view name);

// The key-table name or mouse-button name of `binding`; none for other keys and buttons.
std::optional<std::string_view> binding_name(const Binding& binding);

// The short text of a key-mapping row: "Mouse 1", "A", "1", "Left Shift", "Up arrow", "Num 7" ...
std::string binding_label(const Binding& binding);

// The binding in the installed game's key naming: "W", "Alpha1", "KeypadEnter", "LeftShift",
// "UpArrow", "BackSpace", "Tilde", "MouseLeft" ...; "None" when the binding has no name.
std::string unity_key_name(const Binding& binding);

}  // namespace brickfire::controls
