/*
 * Ties each control action to a key or mouse button, keeps the bindings in controls.json and
 * answers whether an action's button is pressed. The table action_rows supplies the file key and
 * default of each action, and loading, saving and conflict search go by it. Loading starts from
 * the defaults and lays over them the entries that parse. In play, action_input gathers the input
 * states and the bindings, and the two query functions look the action up through ask_binding.
 */
#include "src/core/controls.hpp"

#include <string>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "src/core/config_dir.hpp"
#include "src/core/json_record.hpp"
#include "src/core/json_writer.hpp"
#include "src/core/settings.hpp"

namespace brickfire::controls {

namespace {

using engine::window::ButtonInput;
using engine::window::KeyCode;
using engine::window::MouseButton;

// The key is the name stored in controls.json, so after renaming one, saved bindings under the old
// name are ignored and the default applies. A row out of the enum's order would give an action the
// key and default of another.
struct ActionRow {
    std::string_view key;
    Binding binding;
};

// Indexed by ControlAction.
const std::array<ActionRow, control_action_count> action_rows = {{
    {"slot1", KeyCode::Digit1},
    {"slot2", KeyCode::Digit2},
    {"slot3", KeyCode::Digit3},
    {"slot4", KeyCode::Digit4},
    {"slot5", KeyCode::Digit5},
    {"slot6", KeyCode::Digit6},
    {"forward", KeyCode::KeyW},
    {"back", KeyCode::KeyS},
    {"left", KeyCode::KeyA},
    {"right", KeyCode::KeyD},
    {"jump", KeyCode::Space},
    {"fire", MouseButton::left()},
    {"aim", MouseButton::right()},
    {"reload", KeyCode::KeyR},
    {"free_camera", KeyCode::KeyV},
}};

// Ask is called with either the keyboard or the mouse state, so it must accept both types, as a
// generic lambda does. A binding that is not a key must hold a MouseButton, or std::get throws.
template <typename Ask>
bool ask_binding(const ActionInput& input, ControlAction action, Ask ask) {
    const Binding binding = binding_for(input.controls, action);
    if (const KeyCode* key = std::get_if<KeyCode>(&binding)) {
        return ask(input.keys, *key);
    }
    return ask(input.mouse, std::get<MouseButton>(binding));
}

}  // namespace

const std::array<ControlAction, control_action_count>& all_actions() {
    static const auto actions = [] {
        std::array<ControlAction, control_action_count> out{};
        // Relies on the enumerators running from 0 to control_action_count - 1 without gaps.
        for (size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<ControlAction>(i);
        }
        return out;
    }();
    return actions;
}

// The array index is not checked, so the action must be one of the listed enumerators.
std::string_view action_key(ControlAction action) { return action_rows[static_cast<size_t>(action)].key; }

Binding default_binding(ControlAction action) { return action_rows[static_cast<size_t>(action)].binding; }

// An action missing from the map falls back to its default, so a partly filled Controls works here
// and in the callers.
Binding binding_for(const Controls& controls, ControlAction action) {
    const auto found = controls.find(action);
    return found != controls.end() ? found->second : default_binding(action);
}

Controls default_controls() {
    Controls controls;
    for (const ControlAction action : all_actions()) {
        controls.emplace(action, default_binding(action));
    }
    return controls;
}

Controls parse_controls(std::string_view text) {
    Controls controls = default_controls();
    // An object of strings; a repeated key counts with its last value.
    engine::Result<std::map<std::string, std::string>> entries = json::read<std::map<std::string, std::string>>(text);
    // A failed read keeps the defaults for all actions, whereas a binding name that does not parse
    // further down costs only its own action.
    if (!entries) {
        return controls;
    }
    // Goes through the actions, not the entries, so keys in the file that belong to no action are
    // passed over.
    for (const ControlAction action : all_actions()) {
        const auto entry = entries->find(std::string(action_key(action)));
        if (entry == entries->end()) {
            continue;
        }
        if (const std::optional<Binding> binding = parse_binding(entry->second)) {
            controls[action] = *binding;
        }
    }
    return controls;
}

Controls load_controls() {
    engine::Result<std::string> text = engine::read_file(settings::config_dir() / "controls.json");
    return text ? parse_controls(*text) : default_controls();
}

void save_controls(const Controls& controls) {
    std::map<std::string, std::string> entries;  // sorted by action key, as the file lists them
    for (const auto& [action, binding] : controls) {
        // A binding without a name is left out of the file, and the next load gives that action
        // its default.
        if (const std::optional<std::string_view> name = binding_name(binding)) {
            entries.emplace(action_key(action), *name);
        }
    }
    const std::filesystem::path path = settings::config_dir() / "controls.json";
    // A failed write is only logged; the caller is not told, and the bindings in memory are
    // untouched.
    if (engine::Status written = settings::replace_config_file(path, json::write(entries)); !written) {
        engine::log::get("brickfire::controls")
            ->warn("could not save key bindings to {}: {}", path.string(), written.error());
    }
}

std::optional<ControlAction> find_conflicting_action(const Controls& controls, const Binding& binding,
                                                     ControlAction rebinding) {
    for (const ControlAction action : all_actions()) {
        // The action being rebound is left out, so giving it the button it already has is no
        // conflict. With the default bindings, choosing R for "jump" reports "reload"; if several
        // actions share the button, the first in enum order is reported.
        if (action != rebinding && binding_for(controls, action) == binding) {
            return action;
        }
    }
    return std::nullopt;
}

std::optional<Binding> pressed_binding(const ButtonInput<KeyCode>& keys, const ButtonInput<MouseButton>& mouse) {
    for (const KeyCode key : keys.get_just_pressed()) {
        // Keys without a name are passed over, as save_controls could not store them. Keys are
        // tried before mouse buttons, so a key wins when both go down together.
        if (binding_name(key)) {
            return Binding(key);
        }
    }
    for (const MouseButton button : mouse.get_just_pressed()) {
        if (button.kind != MouseButton::Kind::Other) {
            return Binding(button);
        }
    }
    return std::nullopt;
}

ActionInput action_input(engine::Sys& sys) {
    return ActionInput{sys.res<ButtonInput<KeyCode>>(), sys.res<ButtonInput<MouseButton>>(), sys.res<Controls>()};
}

bool action_pressed(const ActionInput& input, ControlAction action) {
    return ask_binding(input, action, [](const auto& state, auto button) { return state.pressed(button); });
}

bool action_just_pressed(const ActionInput& input, ControlAction action) {
    return ask_binding(input, action, [](const auto& state, auto button) { return state.just_pressed(button); });
}

}  // namespace brickfire::controls
