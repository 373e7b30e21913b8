#pragma once

#include <optional>
#include <string_view>

#include "engine/window/input.hpp"

namespace engine::window {

// The W3C UI Events code value of a key ("KeyA", "Digit1", "NumpadEnter"); "Unidentified" for
// keys without one.
std::string_view key_code_name(KeyCode key);

// The key whose code value is `name`, compared exactly; none for unknown names.
std::optional<KeyCode> key_code_from_name(std::string_view name);

// The key at an SDL scancode's physical position; Unidentified for positions we don't name.
KeyCode key_from_sdl_scancode(int scancode);

}  // namespace engine::window
