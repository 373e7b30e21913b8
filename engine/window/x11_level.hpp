#pragma once
// Kept apart from the rest of the window code: Xlib's headers define macros (Status, None, Bool)
// that clash with ordinary names.

struct SDL_Window;

namespace engine::window {

// Asks the window manager to keep `window` below other windows. Best effort: only X11 offers a
// way, and only before the window is first shown.
void request_below_level(SDL_Window* window);

}  // namespace engine::window
