#pragma once
// Draws a view's skybox behind its opaque geometry: a full-view triangle at the far plane that
// passes the depth test only where nothing was drawn, sampling the sky cube (set 1) with the
// view's uniform (set 0) for its rotation, brightness, exposure and tone mapping.

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/render/extract.hpp"
#include "engine/render/gpu/descriptors.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/render/material_cache.hpp"

namespace engine::render {

class SkyPass {
public:
    // `view_layout` is set 0 of the mesh pipelines, so the view set bound for them stays valid.
    static Result<std::unique_ptr<SkyPass>> create(GpuContext& gpu, DescriptorAllocator& descriptors,
                                                   VkDescriptorSetLayout view_layout);
    ~SkyPass();
    SkyPass(const SkyPass&) = delete;
    SkyPass& operator=(const SkyPass&) = delete;

    // What one draw renders into.
    struct Target {
        VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
        VkFormat color_format = VK_FORMAT_UNDEFINED;
    };
    // Records the view's sky while its rendering is open and its view set is bound; nothing when
    // the view has no sky or its image is no usable cube. `slot` is the frame-in-flight index.
    void record(VkCommandBuffer cmd, const ExtractedView& view, TextureCache& textures,
                const asset::Assets<asset::Image>* images, Target target, uint32_t slot, uint64_t frame);

private:
    SkyPass(GpuContext& gpu, DescriptorAllocator& descriptors) : gpu_(&gpu), descriptors_(&descriptors) {}
    Status init(VkDescriptorSetLayout view_layout);
    VkPipeline pipeline(Target target);
    VkDescriptorSet next_set(uint32_t slot, uint64_t frame);

    // The sets one frame slot wrote, reused from the start each frame.
    struct SlotSets {
        std::vector<DescriptorAllocator::Allocation> sets;
        uint64_t frame = ~uint64_t{0};
        size_t used = 0;
    };

    GpuContext* gpu_;
    DescriptorAllocator* descriptors_;
    VkDescriptorSetLayout set_layout_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkShaderModule vertex_ = VK_NULL_HANDLE;
    VkShaderModule fragment_ = VK_NULL_HANDLE;
    PipelinesByKey<std::pair<VkSampleCountFlagBits, VkFormat>> pipelines_{"engine::render", "sky pipeline"};
    std::array<SlotSets, frames_in_flight> slots_;
};

}  // namespace engine::render
