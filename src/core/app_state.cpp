/*
 * Holds the next scene in one mutex-guarded slot, which request_scene overwrites and
 * take_scene_request empties. request_game_start and restart_in_current_mode turn a map choice
 * into a state and go through the same slot. The text helpers give states and optional values
 * their log form.
 */
#include "src/core/app_state.hpp"

#include <mutex>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "src/core/json_writer.hpp"

namespace brickfire::scene {

namespace {

struct PendingScene {
    std::mutex mutex;
    std::optional<AppState> request;
};

// A function-local static is initialised once even when several threads make the first call
// together.
PendingScene& pending_scene() {
    static PendingScene slot;
    return slot;
}

// Text in double quotes, escaped as in the program's JSON files.
std::string debug_quoted(const std::string& text) { return json::write_pretty(json::Value::string(text)); }

std::string optional_text(const std::optional<std::string>& text) {
    return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

}  // namespace

std::string debug_text(const AppState& state) {
    if (std::holds_alternative<Setup>(state)) {
        return "Setup";
    }
    if (std::holds_alternative<Menu>(state)) {
        return "Menu";
    }
    // Only Game is left here; a new alternative of AppState needs its own branch above, or
    // std::get throws.
    const Game& game = std::get<Game>(state);
    return "Game { map: " + debug_quoted(game.map) + ", mode: " + optional_text(game.mode) +
           ", sandbox: " + (game.sandbox ? "true" : "false") + " }";
}

void request_scene(AppState state) {
    PendingScene& slot = pending_scene();
    std::lock_guard lock(slot.mutex);
    slot.request = std::move(state);
}

std::optional<AppState> take_scene_request() {
    PendingScene& slot = pending_scene();
    std::lock_guard lock(slot.mutex);
    std::optional<AppState> request = std::move(slot.request);
    // Moving out of an optional leaves it holding a moved-from value, so without the reset the
    // next call would return a hollow request.
    slot.request.reset();
    return request;
}

void request_game_start(std::optional<std::string> map, bool sandbox, std::optional<std::string> mode) {
    // Logged before the moves below empty map and mode, and also when the relaunch is switched
    // off.
    engine::log::get("brickfire::scene")
        ->info("starting {} mode={} sandbox={}", optional_text(map), optional_text(mode), sandbox);
    if (env::is_set("BKFR_NO_RELAUNCH")) {
        return;
    }
    if (map) {
        request_scene(Game{std::move(*map), std::move(mode), sandbox});
    } else {
        request_scene(Menu{});
    }
}

void restart_in_current_mode(std::string map, bool sandbox) {
    request_game_start(std::move(map), sandbox, env::get("BKFR_MODE"));
}

}  // namespace brickfire::scene
