#pragma once
// The overlay hook: passes other modules (the UI) add to draw over a target's final picture,
// after every camera of the frame and their post effects. Image targets get their overlays
// before the window, so the window's overlays can show those images whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/vec2.hpp>

#include "engine/base/result.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/texture_cache.hpp"

namespace engine::render {

// What an overlay draws into: the target's final picture (after its cameras and their post
// effects, or the ClearColor resource for a window no camera draws into), single-sampled;
// dynamic rendering is begun with the colour loaded and depth cleared.
struct OverlayTarget {
    static constexpr uint32_t no_view = UINT32_MAX;

    RenderTarget target;  // the window or an image
    VkFormat color_format;
    VkFormat depth_format;  // VK_FORMAT_UNDEFINED when there is no depth attachment
    glm::uvec2 size;        // physical pixels
    uint32_t last_view;     // index in ExtractedFrame::views of the target's last camera, or no_view
};

// The view and sampler of image `id` when it is a render target the renderer holds (one a camera
// draws into); none for any other image. When overlays record, every such image is in
// SHADER_READ_ONLY_OPTIMAL except the target being drawn over, which must not sample itself.
// Valid from prepare to the end of the frame's recording.
using RenderTargetLookup = std::function<std::optional<TextureBinding>(asset::AssetId id)>;

// A pass another module adds to draw over targets after their last camera.
class OverlayPass {
public:
    virtual ~OverlayPass() = default;
    // Before the frame's commands are recorded, outside rendering: per-frame uploads. `slot`
    // (0..frames_in_flight-1) names the frame's resources: the GPU may still read the other slots.
    // `targets` finds the render-target images the pass may sample.
    virtual Status prepare(GpuContext& gpu, ecs::World& world, const ExtractedFrame& frame,
                           const RenderTargetLookup& targets, uint32_t slot) = 0;
    // Inside rendering over `target`; draws nothing when it has nothing for that target.
    virtual void record(VkCommandBuffer cmd, const OverlayTarget& target, uint32_t slot) = 0;
};

// Resource: makers the renderer calls once each, on its own device, when it first sees them;
// their passes run in this order over every drawn image target and over the window (with or
// without cameras), after all the frame's cameras.
struct OverlayPasses {
    std::vector<std::function<Result<std::unique_ptr<OverlayPass>>(GpuContext&)>> makers;
};

}  // namespace engine::render
