/*
 * Sets the window's state property to "below" through Xlib when SDL runs on X11; elsewhere it logs
 * a debug line and changes nothing.
 */
#include "engine/window/x11_level.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "engine/base/log.hpp"

namespace engine::window {

void request_below_level(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version filled in first and fails without it.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        log::get("engine::window")->debug("window: always-on-bottom is not available here");
        return;
    }
    Display* display = info.info.x11.display;
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom below = XInternAtom(display, "_NET_WM_STATE_BELOW", False);
    XChangeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&below), 1);
    // Xlib buffers requests; this sends them now.
    XFlush(display);
}

}  // namespace engine::window
