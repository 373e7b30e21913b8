#pragma once
// Resources that shape the renderer: its settings and the window surface it presents to.

#include <functional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/vec2.hpp>

#include "engine/base/result.hpp"

namespace engine::render {

struct RenderSettings {
    // FIFO presentation when on; mailbox (else immediate) when off. Changeable at run time.
    bool vsync = true;
    // Khronos validation layer with its messages in the log (tests, debugging). Read at start.
    bool validation = false;
    // Size of the frame window cameras draw into when there is no window (physical pixels).
    glm::uvec2 headless_size{1280, 720};
};

// The window the renderer presents to. Without this resource the renderer takes the window
// module's primary window, and without that it runs headless: window cameras draw into an
// offscreen frame of RenderSettings::headless_size. Read at start.
struct RenderSurface {
    std::vector<std::string> instance_extensions;
    std::function<Result<VkSurfaceKHR>(VkInstance)> create_surface;
    // The drawable size now, in physical pixels; zero while minimised.
    std::function<glm::uvec2()> drawable_size;
};

}  // namespace engine::render
