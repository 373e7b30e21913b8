#pragma once
// The import screen: a column of plain UI nodes (title, subtitle, status, detail, progress bar,
// four buttons and the problem list) over the window's clear colour, following the import's
// state once per frame.

#include <cstdint>

#include <glm/vec4.hpp>

#include "engine/app/system.hpp"
#include "engine/ecs/commands.hpp"

namespace brickfire::setup {

// A button of the screen: its SetupButton code.
struct Action {
    uint8_t code = 0;
};
// The status line.
struct Status {};
// The detail text below it.
struct Detail {};
// The problem list.
struct Failures {};
// The progress bar's frame.
struct Bar {};
// The progress bar's fill.
struct BarFill {};

// Colours of the screen, sRGB.
inline constexpr glm::vec4 setup_background{0.08f, 0.10f, 0.14f, 1.0f};
inline constexpr glm::vec4 setup_button_idle{0.18f, 0.22f, 0.30f, 1.0f};
inline constexpr glm::vec4 setup_button_active{0.28f, 0.36f, 0.50f, 1.0f};  // hovered or pressed
inline constexpr glm::vec4 setup_bar_fill{0.35f, 0.80f, 0.35f, 1.0f};

// Scene Startup: spawns the screen's root node and everything below it. The window itself shows
// the clear colour behind the nodes: UI draws over the window without a camera.
void spawn_setup_screen(engine::Sys& sys);

// Spawns the screen's nodes below `root`, in screen order.
void build_setup_screen(engine::ecs::Commands& commands, engine::ecs::Entity root);

// Scene Update: shows the import's state (see setup_view.hpp). Writes a node only when its value
// changes, so unchanged nodes are not laid out again. Needs SetupShared.
void show_import_status(engine::Sys& sys);

}  // namespace brickfire::setup
