/*
 * Turns button presses, dropped files and the automatic mode into searches, imports and scene
 * changes. The import's shared status decides what is allowed: presses and drops are ignored while
 * work is running, and the work itself goes on in workers started elsewhere. The systems keep no
 * copy of that status between runs.
 */
#include "src/import/setup_input.hpp"

#include <optional>

#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/core/app_state.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_runs.hpp"
#include "src/import/folder_chooser.hpp"
#include "src/import/game_check.hpp"
#include "src/import/setup_screen.hpp"
#include "src/import/setup_view.hpp"

namespace brickfire::setup {

namespace {

namespace st = import_status;
using engine::ui::Interaction;

// The game's folder of a Found or Updated status.
std::optional<std::filesystem::path> found_game(const ImportStatus& status) {
    if (const auto* found = std::get_if<st::Found>(&status)) {
        return found->game_folder;
    }
    if (const auto* updated = std::get_if<st::Updated>(&status)) {
        return updated->game_folder;
    }
    return std::nullopt;
}

// Acts on one snapshot of the status, so the busy test and the folder used belong together. Import
// does nothing unless the status is Found or Updated.
void press(const SetupShared& shared, SetupButton button) {
    const ImportStatus status = read_import_status(shared);
    if (is_busy(status)) {
        return;
    }
    switch (button) {
        case SetupButton::Import:
            if (const std::optional<std::filesystem::path> game = found_game(status)) {
                start_import(shared, *game);
            }
            break;
        case SetupButton::Play:
            if (const auto* updated = std::get_if<st::Updated>(&status)) {
                // Playing on without importing counts as dismissing the notice for this build; a
                // later build raises it again.
                dismiss_update_notice(updated->game_folder);
            }
            scene::request_scene(scene::Menu{});
            break;
        case SetupButton::ChooseFolder: start_folder_chooser(shared); break;
        case SetupButton::SearchAgain: start_game_search(shared, std::nullopt); break;
    }
}

}  // namespace

void handle_setup_buttons(engine::Sys& sys) {
    const SetupShared& shared = sys.res<SetupShared>();
    std::vector<SetupButton> pressed;
    for (auto [entity, interaction, action] : sys.query<Interaction, Action, engine::ecs::Changed<Interaction>>()) {
        // The range test comes before the cast, since an action code at or beyond the count names
        // no setup button.
        if (interaction == Interaction::Pressed && action.code < setup_button_count) {
            pressed.push_back(static_cast<SetupButton>(action.code));
        }
    }
    // The status is read again for each press, so a second press in the same run is judged by what
    // the first one started.
    for (const SetupButton button : pressed) {
        press(shared, button);
    }
}

void color_setup_buttons(engine::Sys& sys) {
    std::vector<std::pair<engine::ecs::Entity, glm::vec4>> colours;
    for (auto [entity, interaction, action] : sys.query<Interaction, Action, engine::ecs::Changed<Interaction>>()) {
        colours.emplace_back(entity, interaction == Interaction::None ? setup_button_idle : setup_button_active);
    }
    // Colours are gathered first and applied afterwards, so no component is changed while the
    // query is being walked. Hovered and pressed buttons share the active colour.
    for (const auto& [entity, colour] : colours) {
        if (auto* background = sys.world().get_mut<engine::ui::BackgroundColor>(entity)) {
            background->color = colour;
        }
    }
}

void search_dropped_folder(engine::Sys& sys) {
    const SetupShared& shared = sys.res<SetupShared>();
    for (const engine::window::FileDropped& dropped : sys.read<engine::window::FileDropped>()) {
        // Checked for each drop: once one drop has made the state busy, the rest of the batch is
        // ignored.
        if (!is_busy(read_import_status(shared))) {
            start_game_search(shared, std::filesystem::path(dropped.path));
        }
    }
}

void auto_import(engine::Sys& sys) {
    if (!env::is_set("BKFR_SETUP_AUTO")) {
        return;
    }
    const std::optional<SetupState> state = try_read_setup_state(sys.res<SetupShared>());
    // No state this time is not an error; the next run of the system tries again.
    if (!state) {
        return;
    }
    if (const auto* found = std::get_if<st::Found>(&state->status)) {
        // Kept by the system between runs, so Found starts at most one automatic import. A failed
        // import is not repeated and does not lead to the menu.
        bool& started = sys.local<bool>();
        if (!started) {
            started = true;
            start_import(sys.res<SetupShared>(), found->game_folder);
        }
    } else if (const auto* finished = std::get_if<st::Finished>(&state->status); finished && finished->success) {
        scene::request_scene(scene::Menu{});
    }
}

}  // namespace brickfire::setup
