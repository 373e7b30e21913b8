#pragma once
// The SDL side of a window: creating it from a `Window`, following later changes, and turning
// SDL's event queue into input state. Only this file pair includes SDL.

#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/base/result.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

struct SDL_Window;
struct SDL_Cursor;

namespace engine::window {

// Initialises SDL's video and game-controller parts once per process; the reason on failure
// (no display, no usable video driver).
Status init_sdl_video();

class SdlWindow {
public:
    // Creates the real window; `vulkan` makes it able to carry a Vulkan surface.
    static Result<std::unique_ptr<SdlWindow>> create(const Window& desc, bool vulkan);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Brings the real window in line with `desired` where it differs from what was applied last.
    void apply(const Window& desired);
    // Records `current` as applied, after the real window was made from it.
    void mark_applied(const Window& current) { applied_ = current; }
    // Records the state the platform itself reported (size, scale, focus, cursor position), so
    // `apply` does not send it back; changes the program asked for stay pending.
    void mark_platform_state(const Window& current);
    void set_cursor_image(const CursorImage* image);

    uint32_t sdl_id() const;
    glm::uvec2 physical_size() const;
    float platform_scale_factor() const;

    std::vector<std::string> vulkan_instance_extensions() const;
    Result<VkSurfaceKHR> create_vulkan_surface(VkInstance instance) const;

private:
    SdlWindow() = default;
    void apply_mode(const Window& desired);
    void apply_cursor(const CursorOptions& cursor);

    SDL_Window* window_ = nullptr;
    SDL_Cursor* cursor_ = nullptr;
    Window applied_;
};

// Everything SDL reported since the last pump, in terms of the engine's input types.
struct PlatformEvents {
    struct Key {
        KeyCode key;
        bool down;
    };
    struct Button {
        MouseButton button;
        bool down;
    };
    struct Resize {
        uint32_t window_id;
        glm::uvec2 size;
    };
    struct CursorMove {
        uint32_t window_id;
        std::optional<glm::vec2> position;  // window pixels; none when it left the window
    };
    std::vector<Key> keys;
    std::vector<Button> buttons;
    std::vector<MouseMotion> motion;
    std::vector<MouseWheel> wheel;
    std::vector<CursorMove> cursor;
    std::vector<Resize> resizes;
    std::vector<uint32_t> close_requests;  // SDL window ids
    std::vector<std::pair<uint32_t, bool>> focus;
    std::vector<std::pair<uint32_t, std::string>> drops;
    std::vector<GamepadConnection> gamepads;
    bool quit = false;
};

// Drains SDL's event queue.
PlatformEvents pump_sdl_events();

}  // namespace engine::window
