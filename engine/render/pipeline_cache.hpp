#pragma once
// Mesh pipelines created on first use and kept by variant.

#include <tuple>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/material.hpp"
#include "engine/render/gpu/pipeline.hpp"

namespace engine::render {

struct PipelineVariant {
    VkShaderModule fragment = VK_NULL_HANDLE;
    asset::AlphaMode alpha_mode = asset::AlphaMode::Opaque;
    bool cull_back = true;
    bool mirrored = false;  // clockwise front faces
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    VkFormat color_format = VK_FORMAT_UNDEFINED;

    auto key() const { return std::tuple(fragment, alpha_mode, cull_back, mirrored, topology, samples, color_format); }
    bool operator<(const PipelineVariant& other) const { return key() < other.key(); }
};

class PipelineCache {
public:
    PipelineCache(VkDevice device, VkPipelineLayout layout, VkShaderModule vertex, VkShaderModule lines_vertex,
                  VkShaderModule lines_fragment)
        : device_(device),
          layout_(layout),
          vertex_(vertex),
          lines_vertex_(lines_vertex),
          lines_fragment_(lines_fragment) {}
    ~PipelineCache();
    PipelineCache(const PipelineCache&) = delete;
    PipelineCache& operator=(const PipelineCache&) = delete;

    // The pipeline of a mesh variant; VK_NULL_HANDLE (logged once) when it cannot be made.
    VkPipeline mesh(const PipelineVariant& variant);
    // Depth-tested, unlit line lists for debug drawing.
    VkPipeline lines(VkSampleCountFlagBits samples, VkFormat color_format);

private:
    Result<VkPipeline> create(const PipelineVariant& variant, bool lines);

    VkDevice device_;
    VkPipelineLayout layout_;
    VkShaderModule vertex_;
    VkShaderModule lines_vertex_;
    VkShaderModule lines_fragment_;
    PipelinesByKey<std::pair<bool, PipelineVariant>> pipelines_{"engine::render", "mesh pipeline"};  // true: lines
};

}  // namespace engine::render
