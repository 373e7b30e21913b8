#pragma once
// Screenshots of the window's final image (or of the headless frame), written to PNG off the
// main thread. Spawn an entity with `Screenshot`; when the file is written or has failed,
// `ScreenshotSaved` is triggered on that entity (and for global observers), then the entity goes.

#include <filesystem>
#include <string>

#include "engine/ecs/world.hpp"

namespace engine::render {

struct Screenshot {
    std::filesystem::path path;
};

// Put on a request by the renderer once it has copied the request's frame out of the window:
// from then on the file is being written, and ScreenshotSaved follows a few frames later whether
// or not the window is drawn again. A request without it waits for a frame drawn into the window.
struct ScreenshotCaptured {};

struct ScreenshotSaved {
    std::filesystem::path path;
    bool ok = false;
    std::string reason;  // why it failed; empty when ok
};

// Spawns the request entity for the next frame; observe ScreenshotSaved on it for the result.
ecs::Entity save_screenshot(ecs::World& world, std::filesystem::path path);

}  // namespace engine::render
