/*
 * Makes and drives one SDL window from a `Window` description, and sorts SDL's queued events into
 * plain lists. Creation starts SDL when needed, builds the window hidden, sets level and mode, and
 * only then shows it. From then on `apply` compares the wanted state with `applied_`, the copy of
 * what the window was last given or reported, and calls SDL for the differences. Events go the
 * other way, from the queue through `translate` into a `PlatformEvents`, without touching a window
 * object.
 */
#include "engine/window/sdl_window.hpp"

#include <SDL.h>
#include <SDL_vulkan.h>

#include "engine/base/log.hpp"
#include "engine/window/keys.hpp"
#include "engine/window/x11_level.hpp"

namespace engine::window {

namespace {

// SDL keeps just the latest message, so this must run right after the failing call, before another
// SDL call replaces it.
std::string sdl_error(const char* what) { return std::string(what) + ": " + SDL_GetError(); }

// With two displays, monitor 1 stays 1 and monitor 2 falls back to 0. SDL's negative count on
// failure gives 0 as well.
int display_index(uint32_t monitor) {
    const int count = SDL_GetNumVideoDisplays();
    return static_cast<int>(monitor) < count ? static_cast<int>(monitor) : 0;
}

MouseButton mouse_button(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT: return MouseButton::left();
        case SDL_BUTTON_RIGHT: return MouseButton::right();
        case SDL_BUTTON_MIDDLE: return MouseButton::middle();
        case SDL_BUTTON_X1: return MouseButton::back();
        case SDL_BUTTON_X2: return MouseButton::forward();
        default: return MouseButton::other_button(sdl_button);
    }
}

void translate_window_event(const SDL_WindowEvent& event, PlatformEvents& out) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // This size is in window units, not pixels; the physical size has to be read from the
            // window itself.
            out.resizes.push_back(
                {event.windowID, glm::uvec2(static_cast<uint32_t>(event.data1), static_cast<uint32_t>(event.data2))});
            break;
        case SDL_WINDOWEVENT_CLOSE: out.close_requests.push_back(event.windowID); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.focus.emplace_back(event.windowID, true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.focus.emplace_back(event.windowID, false); break;
        case SDL_WINDOWEVENT_LEAVE: out.cursor.push_back({event.windowID, std::nullopt}); break;
        default: break;
    }
}

void translate(const SDL_Event& event, PlatformEvents& out) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held key sends repeated key-downs; dropping them leaves one press and one release.
            if (!event.key.repeat) {
                out.keys.push_back({key_from_sdl_scancode(event.key.keysym.scancode), event.type == SDL_KEYDOWN});
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.buttons.push_back({mouse_button(event.button.button), event.type == SDL_MOUSEBUTTONDOWN});
            break;
        case SDL_MOUSEMOTION:
            out.motion.push_back({glm::vec2(float(event.motion.xrel), float(event.motion.yrel))});
            out.cursor.push_back({event.motion.windowID, glm::vec2(float(event.motion.x), float(event.motion.y))});
            break;
        case SDL_MOUSEWHEEL: {
            // Flipped scrolling arrives with its sign reversed; the factor undoes that, so a
            // flipped -1.0 comes out as 1.0.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            out.wheel.push_back({ScrollUnit::Line, event.wheel.preciseX * flip, event.wheel.preciseY * flip});
            break;
        }
        case SDL_DROPFILE:
            if (event.drop.file != nullptr) {
                // SDL hands over ownership of the path, so it is copied into the list first and
                // then freed.
                out.drops.emplace_back(event.drop.windowID, event.drop.file);
                SDL_free(event.drop.file);
            }
            break;
        case SDL_CONTROLLERDEVICEADDED:
            SDL_GameControllerOpen(event.cdevice.which);
            out.gamepads.push_back({event.cdevice.which, true});
            break;
        case SDL_CONTROLLERDEVICEREMOVED: out.gamepads.push_back({event.cdevice.which, false}); break;
        case SDL_WINDOWEVENT: translate_window_event(event.window, out); break;
        case SDL_QUIT: out.quit = true; break;
        default: break;
    }
}

}  // namespace

Status init_sdl_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        return {};
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        return Error{sdl_error("cannot start the video system")};
    }
    log::get("engine::window")->info("window: video driver {}", SDL_GetCurrentVideoDriver());
    return {};
}

Result<std::unique_ptr<SdlWindow>> SdlWindow::create(const Window& desc, bool vulkan) {
    if (Status status = init_sdl_video(); !status) {
        return Error{status.error()};
    }
    // SDL reads this hint when a window is shown, so it has to be set before SDL_ShowWindow. It
    // holds for the whole process, hence a value for both cases: "1" keeps the new window from
    // taking the focus.
    SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, desc.focused ? "0" : "1");
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (vulkan) {
        flags |= SDL_WINDOW_VULKAN;
    }
    if (!desc.decorations) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    const int display = display_index(desc.monitor);
    // Owned before SDL makes the window, so an early return cleans up through the destructor,
    // which accepts null handles.
    std::unique_ptr<SdlWindow> window(new SdlWindow());
    window->window_ = SDL_CreateWindow(desc.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                       SDL_WINDOWPOS_CENTERED_DISPLAY(display), int(desc.physical_size.x),
                                       int(desc.physical_size.y), flags);
    if (window->window_ == nullptr) {
        return Error{sdl_error("cannot create the window")};
    }
    if (desc.level == WindowLevel::AlwaysOnBottom) {
        request_below_level(window->window_);
    }
    window->applied_ = desc;
    window->apply_mode(desc);
    SDL_ShowWindow(window->window_);
    window->apply_cursor(desc.cursor);
    return window;
}

SdlWindow::~SdlWindow() {
    if (cursor_ != nullptr) {
        SDL_FreeCursor(cursor_);
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
    }
}

void SdlWindow::apply(const Window& desired) {
    if (desired.title != applied_.title) {
        SDL_SetWindowTitle(window_, desired.title.c_str());
    }
    if (desired.decorations != applied_.decorations) {
        SDL_SetWindowBordered(window_, desired.decorations ? SDL_TRUE : SDL_FALSE);
    }
    // A full-screen window takes its size from the display, so a size is sent only when the wanted
    // mode is windowed.
    if (desired.physical_size != applied_.physical_size && desired.mode == WindowMode::Windowed) {
        SDL_SetWindowSize(window_, int(desired.physical_size.x), int(desired.physical_size.y));
    }
    if (desired.mode != applied_.mode || desired.monitor != applied_.monitor) {
        apply_mode(desired);
    }
    if (desired.cursor.visible != applied_.cursor.visible || desired.cursor.grab != applied_.cursor.grab) {
        apply_cursor(desired.cursor);
    }
    applied_ = desired;
}

// When a user drags the window from 1280x720 to 1600x900, the new size is copied here and `apply`
// finds no size difference. A title changed in the same frame still differs from `applied_` and is
// sent.
void SdlWindow::mark_platform_state(const Window& current) {
    applied_.physical_size = current.physical_size;
    applied_.platform_scale_factor = current.platform_scale_factor;
    applied_.focused = current.focused;
    applied_.cursor_position = current.cursor_position;
}

void SdlWindow::apply_mode(const Window& desired) {
    if (desired.mode == WindowMode::BorderlessFullscreen) {
        SDL_Rect bounds;
        // Desktop full screen fills the display the window is on, so the window moves there first.
        // If the bounds can't be read, it goes full screen where it is.
        if (SDL_GetDisplayBounds(display_index(desired.monitor), &bounds) == 0) {
            SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
    }
}

// Each call sets all three states, so going from Locked to Confined turns relative mode off and
// the grab on without a separate undo step.
void SdlWindow::apply_cursor(const CursorOptions& cursor) {
    // Locked is SDL's relative mode: the pointer stays put and only motion is reported.
    SDL_SetRelativeMouseMode(cursor.grab == CursorGrab::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(window_, cursor.grab == CursorGrab::Confined ? SDL_TRUE : SDL_FALSE);
    SDL_ShowCursor(cursor.visible ? SDL_ENABLE : SDL_DISABLE);
}

// The system cursor comes back for a null image, a zero side, a failed SDL call or a buffer of the
// wrong length; a 32x32 image needs exactly 4096 bytes. The old cursor is freed last, after SDL
// has switched away from it.
void SdlWindow::set_cursor_image(const CursorImage* image) {
    SDL_Cursor* replaced = cursor_;
    cursor_ = nullptr;
    if (image != nullptr && image->width > 0 && image->height > 0 &&
        image->rgba.size() == size_t{image->width} * image->height * 4) {
        // The surface borrows the image's pixels instead of copying them, so it must not outlive
        // `image`; it is freed as soon as the cursor is made.
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(image->rgba.data()), int(image->width),
                                               int(image->height), 32, int(image->width * 4), SDL_PIXELFORMAT_RGBA32);
        if (surface != nullptr) {
            cursor_ = SDL_CreateColorCursor(surface, image->hot_spot.x, image->hot_spot.y);
            SDL_FreeSurface(surface);
        }
    }
    SDL_SetCursor(cursor_ != nullptr ? cursor_ : SDL_GetDefaultCursor());
    if (replaced != nullptr) {
        SDL_FreeCursor(replaced);
    }
}

uint32_t SdlWindow::sdl_id() const { return SDL_GetWindowID(window_); }

glm::uvec2 SdlWindow::physical_size() const {
    int width = 0;
    int height = 0;
    SDL_Vulkan_GetDrawableSize(window_, &width, &height);
    return {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

float SdlWindow::platform_scale_factor() const {
    int window_width = 0;
    int window_height = 0;
    SDL_GetWindowSize(window_, &window_width, &window_height);
    const glm::uvec2 physical = physical_size();
    return window_width > 0 ? float(physical.x) / float(window_width) : 1.0f;
}

std::vector<std::string> SdlWindow::vulkan_instance_extensions() const {
    unsigned int count = 0;
    // The first call only asks for the count, which sizes the array that the second call fills.
    SDL_Vulkan_GetInstanceExtensions(window_, &count, nullptr);
    std::vector<const char*> names(count);
    SDL_Vulkan_GetInstanceExtensions(window_, &count, names.data());
    return std::vector<std::string>(names.begin(), names.end());
}

// Needs a window created with `vulkan` set and an instance that has the extensions listed above.
// The handle isn't kept here, so the caller must destroy the surface, and do so before the window
// goes.
Result<VkSurfaceKHR> SdlWindow::create_vulkan_surface(VkInstance instance) const {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (!SDL_Vulkan_CreateSurface(window_, instance, &surface)) {
        return Error{sdl_error("cannot create a Vulkan surface")};
    }
    return surface;
}

// Order is kept within each list but not between lists: whether a key went down before or after a
// click in the same pump can't be told from the result.
PlatformEvents pump_sdl_events() {
    PlatformEvents events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        translate(event, events);
    }
    return events;
}

}  // namespace engine::window
