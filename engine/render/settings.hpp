#pragma once
// The resource that shapes the renderer: its settings.

#include <glm/vec2.hpp>

namespace engine::render {

struct RenderSettings {
    // FIFO presentation when on; mailbox (else immediate) when off. Changeable at run time.
    bool vsync = true;
    // Khronos validation layer with its messages in the log (tests, debugging). Read at start.
    bool validation = false;
    // Size of the frame window cameras draw into when there is no window (physical pixels).
    glm::uvec2 headless_size{1280, 720};
};

}  // namespace engine::render
