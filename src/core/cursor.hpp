#pragma once
// The mouse cursor: the exported cursor picture as the window's cursor, scaled to the window's
// height, and the cursor taken into play (hidden and locked) by a click in a game.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace brickfire::cursor {

// The loaded (or loading) cursor picture of the current scene.
struct GamepadCursorImage {
    engine::asset::Handle<engine::asset::Image> handle;
};

// Cursor side in pixels for a window `logical_height` pixels high: 36 at 720, within 16..128.
uint32_t cursor_size(float logical_height);

// `size` x `size` RGBA8 pixels box-filtered from a `width` x `height` RGBA8 picture, colours
// weighted by alpha. `rgba` must hold at least width x height x 4 bytes.
std::vector<uint8_t> box_filter(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint32_t size);

// Scene Startup: starts loading the "GamepadCursor" picture and inserts GamepadCursorImage.
void spawn_gamepad_cursor(engine::Sys& sys);

// Scene Update: makes the picture the primary window's cursor at the size its height calls for,
// whenever that size changes. BKFR_PLAIN_CURSOR keeps the system cursor.
void update_cursor(engine::Sys& sys);

// Game Update: a left click hides and locks the cursor, unless paused, the match is over or the
// player is dead.
void lock_cursor_on_click(engine::Sys& sys);

}  // namespace brickfire::cursor
