#pragma once
// The player's fifteen actions, their bindings (controls.json in the configuration folder) and
// the input view that gameplay systems ask whether an action is held or was just pressed.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "engine/app/system.hpp"
#include "engine/window/input.hpp"
#include "src/core/key_names.hpp"

namespace brickfire::controls {

// In index order: loading, the conflict search and the default table follow it.
enum class ControlAction : uint8_t {
    Slot1,
    Slot2,
    Slot3,
    Slot4,
    Slot5,
    Slot6,
    Forward,
    Back,
    Left,
    Right,
    Jump,
    Fire,
    Aim,
    Reload,
    FreeCamera,
};

inline constexpr size_t control_action_count = 15;

// Every action in index order.
const std::array<ControlAction, control_action_count>& all_actions();

// The action's key in controls.json: "slot1" ... "slot6", "forward", "back", "left", "right",
// "jump", "fire", "aim", "reload", "free_camera".
std::string_view action_key(ControlAction action);

// The action's binding out of the box: Digit1..6, W S A D, Space, left and right mouse, R, V.
Binding default_binding(ControlAction action);

// At most one binding per action; several actions may share one.
using Controls = std::map<ControlAction, Binding>;

// The binding stored for `action`, or its default binding when none is stored.
Binding binding_for(const Controls& controls, ControlAction action);

// All fifteen default bindings.
Controls default_controls();

// controls.json read anew. A missing, unreadable or invalid file gives the defaults; an entry
// whose key is no action or whose value is no binding name is skipped. Never fails.
Controls load_controls();

// The bindings as controls.json holds them, from the file's text.
Controls parse_controls(std::string_view text);

// Replaces controls.json atomically with every named binding, sorted by action key; a failure
// keeps the old file and is logged as a warning.
void save_controls(const Controls& controls);

// The first action other than `rebinding` (in index order) bound to `binding`; none when free.
std::optional<ControlAction> find_conflicting_action(const Controls& controls, const Binding& binding,
                                                     ControlAction rebinding);

// What the player has just pressed: the first key of the key table that went down this frame,
// else the first named mouse button that did; none otherwise.
std::optional<Binding> pressed_binding(const engine::window::ButtonInput<engine::window::KeyCode>& keys,
                                       const engine::window::ButtonInput<engine::window::MouseButton>& mouse);

// The frame's keyboard and mouse state together with the bindings.
struct ActionInput {
    const engine::window::ButtonInput<engine::window::KeyCode>& keys;
    const engine::window::ButtonInput<engine::window::MouseButton>& mouse;
    const Controls& controls;
};

// The input view of a running system (a missing input or Controls resource fails the system).
ActionInput action_input(engine::Sys& sys);

// True while the action's key or button is held.
bool action_pressed(const ActionInput& input, ControlAction action);
// True in the frame the action's key or button went down.
bool action_just_pressed(const ActionInput& input, ControlAction action);

}  // namespace brickfire::controls
