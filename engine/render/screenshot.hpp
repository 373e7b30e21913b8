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

struct ScreenshotSaved {
    std::filesystem::path path;
    bool ok = false;
    std::string reason;  // why it failed; empty when ok
};

// Spawns the request entity for the next frame; observe ScreenshotSaved on it for the result.
ecs::Entity save_screenshot(ecs::World& world, std::filesystem::path path);

}  // namespace engine::render
