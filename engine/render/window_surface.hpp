#pragma once
// The surface the renderer presents to, and the bridge to the window module: the primary window
// it created, as that surface.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/vec2.hpp>

#include "engine/base/result.hpp"
#include "engine/ecs/world.hpp"

namespace engine::render {

// The window the renderer presents to. Without this resource the renderer takes the window
// module's primary window, and without that it runs headless: window cameras draw into an
// offscreen frame of RenderSettings::headless_size. Read at start.
struct RenderSurface {
    std::vector<std::string> instance_extensions;
    std::function<Result<VkSurfaceKHR>(VkInstance)> create_surface;
    // The drawable size now, in physical pixels; zero while minimised.
    std::function<glm::uvec2()> drawable_size;
};

// The primary window's surface source, when the window module holds a real window for it;
// none otherwise (the renderer then runs headless).
std::optional<RenderSurface> primary_window_surface(ecs::World& world);

}  // namespace engine::render
