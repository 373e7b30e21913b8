#pragma once
// Full-screen passes: one triangle over a rectangle of a colour image, a fragment shader reading
// up to four images and a small parameter block. Descriptor sets and parameters live in
// per-frame-slot pools that are reset when the slot comes round again.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <tuple>

#include <vulkan/vulkan.h>

#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/material_cache.hpp"

namespace engine::render {

// An image a pass samples: clamped to its edge, filtered linearly unless `nearest`.
struct PassInput {
    VkImageView view = VK_NULL_HANDLE;
    bool nearest = false;
    VkSampler sampler = VK_NULL_HANDLE;  // overrides the built-in samplers when set
};

// Where a pass draws: `area` of `view` (already in COLOR_ATTACHMENT_OPTIMAL).
struct PassOutput {
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkRect2D area{};
    // Premultiplied "over" blending onto what is there; else the area is replaced.
    bool blend = false;
};

// The parameter block every full-screen shader sees at set 0, binding 4 (vec4 p[16]).
using PassParams = std::array<float, 64>;

class FullscreenPasses {
public:
    static constexpr uint32_t max_inputs = 4;
    static constexpr uint32_t max_passes_per_frame = 512;

    static Result<std::unique_ptr<FullscreenPasses>> create(GpuContext& gpu, std::span<const uint32_t> vertex_spirv);
    ~FullscreenPasses();
    FullscreenPasses(const FullscreenPasses&) = delete;
    FullscreenPasses& operator=(const FullscreenPasses&) = delete;

    // Frees the slot's descriptor sets and parameter space; the slot's fence has signalled.
    void begin_frame(uint32_t slot);
    // Records one pass with `fragment`, specialised with `variant` (constant 0: feature bits the
    // shader leaves out when clear); inputs beyond those given repeat the first. False when the
    // frame ran out of pass space or the pipeline could not be made (logged once).
    bool draw(VkCommandBuffer cmd, VkShaderModule fragment, const PassOutput& output, std::span<const PassInput> inputs,
              const PassParams& params, uint32_t variant = 0);

private:
    FullscreenPasses() = default;
    Status init(GpuContext& gpu, std::span<const uint32_t> vertex_spirv);
    VkPipeline pipeline(VkShaderModule fragment, VkFormat format, bool blend, uint32_t variant);

    struct Slot {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        Buffer params;
        uint32_t used = 0;
    };
    GpuContext* gpu_ = nullptr;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkShaderModule vertex_ = VK_NULL_HANDLE;
    VkSampler linear_ = VK_NULL_HANDLE;
    VkSampler nearest_ = VK_NULL_HANDLE;
    VkDeviceSize param_stride_ = 256;
    std::array<Slot, frames_in_flight> slots_;
    uint32_t current_ = 0;
    PipelinesByKey<std::tuple<VkShaderModule, VkFormat, bool, uint32_t>> pipelines_{"engine::render",
                                                                                    "post pass pipeline"};
    bool warned_ = false;
};

}  // namespace engine::render
