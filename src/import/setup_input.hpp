#pragma once
// What the player does on the import screen: its four buttons, files and folders dropped on the
// window, and the unattended import that BKFR_SETUP_AUTO asks for. While a search or an import
// runs, presses and drops are ignored, not queued.

#include "engine/app/system.hpp"

namespace brickfire::setup {

// Scene Update: acts on each button pressed this frame. Import imports the game found or
// updated; Play records the dismissed update (in the Updated state) and opens the lobby;
// Choose folder... asks the player for the game's folder; Search again searches anew.
void handle_setup_buttons(engine::Sys& sys);

// Scene Update: lights a button up while hovered or pressed.
void color_setup_buttons(engine::Sys& sys);

// Scene Update: searches a path dropped on the window for the game. Of several paths dropped
// together the first is searched: its search makes the screen busy for the others.
void search_dropped_folder(engine::Sys& sys);

// Scene Update: with BKFR_SETUP_AUTO set (to anything), imports the game once found, at most once
// per scene, and opens the lobby once an import has succeeded.
void auto_import(engine::Sys& sys);

}  // namespace brickfire::setup
