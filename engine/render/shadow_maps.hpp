#pragma once
// The shadow map array (one depth layer per shadowed light of a view), its comparison sampler
// and the depth-only pipeline that draws casters into it.

#include <memory>
#include <vector>

#include "engine/render/gpu/resources.hpp"

namespace engine::render {

class ShadowMaps {
public:
    static constexpr uint32_t size = 1024;  // texels per side of each map
    static constexpr VkFormat format = VK_FORMAT_D32_SFLOAT;

    // Maps cleared to "lit everywhere" and ready to sample.
    static Result<std::unique_ptr<ShadowMaps>> create(GpuContext& gpu, VkDescriptorSetLayout view_layout,
                                                      std::span<const uint32_t> vertex_spirv);
    ~ShadowMaps();
    ShadowMaps(const ShadowMaps&) = delete;
    ShadowMaps& operator=(const ShadowMaps&) = delete;

    // What set 0, binding 3 holds.
    VkDescriptorImageInfo binding() const;
    // Starts depth-only rendering into `layer`, cleared; the caller has moved the array to
    // DEPTH_ATTACHMENT_OPTIMAL.
    void begin(VkCommandBuffer cmd, uint32_t layer) const;
    const Image& image() const { return array_; }
    VkPipeline pipeline() const { return pipeline_; }
    VkPipelineLayout layout() const { return layout_; }

private:
    explicit ShadowMaps(GpuContext& gpu) : gpu_(&gpu) {}
    Status make_pipeline(VkDescriptorSetLayout view_layout, std::span<const uint32_t> vertex_spirv);

    GpuContext* gpu_;
    Image array_;
    std::vector<VkImageView> layers_;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkPipelineLayout layout_ = VK_NULL_HANDLE;
    VkPipeline pipeline_ = VK_NULL_HANDLE;
};

}  // namespace engine::render
