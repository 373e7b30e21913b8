#pragma once
// The window as the program describes it. The primary window is an entity holding a `Window`;
// the platform layer creates the real window from it and follows later changes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/ecs/entity.hpp"

namespace engine::window {

enum class WindowMode : uint8_t { Windowed, BorderlessFullscreen };
enum class WindowLevel : uint8_t { Normal, AlwaysOnBottom };
enum class CursorGrab : uint8_t { None, Confined, Locked };

// A custom cursor picture: RGBA8 pixels, row by row, with the hot spot in pixels.
struct CursorImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    glm::ivec2 hot_spot{0};
};

struct CursorOptions {
    bool visible = true;
    CursorGrab grab = CursorGrab::None;
};

struct Window {
    std::string title = "app";
    // Size in physical pixels.
    glm::uvec2 physical_size{1280, 720};
    // Replaces the platform's scale factor when set.
    std::optional<float> scale_factor_override;
    bool decorations = true;
    WindowMode mode = WindowMode::Windowed;
    // Monitor of a full-screen window; the primary monitor when that index does not exist.
    uint32_t monitor = 0;
    bool focused = true;
    WindowLevel level = WindowLevel::Normal;
    CursorOptions cursor;
    // Cursor position in logical pixels; none while outside the window.
    std::optional<glm::vec2> cursor_position;
    // The platform's own scale factor, written by the platform layer.
    float platform_scale_factor = 1.0f;

    float scale_factor() const { return scale_factor_override.value_or(platform_scale_factor); }
    glm::vec2 logical_size() const { return glm::vec2(physical_size) / scale_factor(); }
};

// Marks the primary window entity.
struct PrimaryWindow {};

// Replaces the system cursor over a window while present.
struct CustomCursor {
    CursorImage image;
};

// Messages.
struct WindowResized {
    ecs::Entity window;
    float width = 0.0f;  // logical pixels
    float height = 0.0f;
};
struct WindowCloseRequested {
    ecs::Entity window;
};
struct FileDropped {
    ecs::Entity window;
    std::string path;
};
struct GamepadConnection {
    int32_t id = 0;
    bool connected = false;
};

}  // namespace engine::window
