#pragma once
// The overlay hook: passes other modules (the UI) add to draw over a target's final picture,
// after its last camera and that camera's post effects.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>
#include <vulkan/vulkan.h>

#include "engine/base/result.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/gpu/context.hpp"

namespace engine::render {

// What an overlay draws into: the target's final picture (after its cameras and their post
// effects), single-sampled; dynamic rendering is begun with the colour loaded and depth cleared.
struct OverlayTarget {
    RenderTarget target;            // the window or an image
    VkFormat color_format;
    VkFormat depth_format;          // VK_FORMAT_UNDEFINED when there is no depth attachment
    glm::uvec2 size;                // physical pixels
    uint32_t last_view;             // index in ExtractedFrame::views of the target's last camera
};

// A pass another module adds to draw over targets after their last camera.
class OverlayPass {
public:
    virtual ~OverlayPass() = default;
    // Before the frame's commands are recorded, outside rendering: per-frame uploads. `slot`
    // (0..frames_in_flight-1) names the frame's resources: the GPU may still read the other slots.
    virtual Status prepare(GpuContext& gpu, ecs::World& world, const ExtractedFrame& frame, uint32_t slot) = 0;
    // Inside rendering over `target`; draws nothing when it has nothing for that target.
    virtual void record(VkCommandBuffer cmd, const OverlayTarget& target, uint32_t slot) = 0;
};

// Resource: makers the renderer calls once each, on its own device, when it first sees them;
// their passes run in this order over every drawn target, after the target's last camera.
struct OverlayPasses {
    std::vector<std::function<Result<std::unique_ptr<OverlayPass>>(GpuContext&)>> makers;
};

}  // namespace engine::render
