#pragma once
// The game as the program runs it: what start-up decides before the engine exists, and the
// application built from it (the engine's plugins, then each game module's plugin).

#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "src/core/settings.hpp"

namespace brickfire {

// What start-up read before the engine exists.
struct GameStart {
    std::string data_dir;
    settings::Settings settings;
};

// Installs the crash log, refuses an automated run that could never write its screenshot (logged;
// none), reads the settings (the sound volume takes effect at once), finds the data folder and
// requests the first scene. `first_argument` is the first command-line argument, raw.
std::optional<GameStart> start_up(const std::optional<std::string>& first_argument);

// Adds every plugin of the game to `app`, in the order the game depends on.
void build_game(engine::app::App& app, GameStart start);

}  // namespace brickfire
