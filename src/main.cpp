/*
 * Passes the first command-line argument, if given, to start-up, ends with status 1 when no game
 * start results, and otherwise builds and runs the app.
 */
#include <optional>
#include <string>
#include <utility>

#include "engine/app/app.hpp"
#include "src/game.hpp"

int main(int argc, char** argv) {
    const std::optional<std::string> first_argument = argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt;
    std::optional<brickfire::GameStart> start = brickfire::start_up(first_argument);
    if (!start) {
        return 1;
    }
    engine::app::App app;
    brickfire::build_game(app, std::move(*start));
    return app.run();
}
