#pragma once
// Shader modules and graphics pipelines for dynamic rendering (no render pass objects).
// Part of the GPU layer (see context.hpp): for engine modules that draw, not for the game.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/base/result.hpp"

namespace engine::render {

// Creates a shader module from embedded SPIR-V words.
Result<VkShaderModule> create_shader_module(VkDevice device, std::span<const uint32_t> spirv);

struct PipelineDesc {
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    const VkSpecializationInfo* fragment_constants = nullptr;  // specialisation of the fragment shader
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkCullModeFlags cull = VK_CULL_MODE_BACK_BIT;
    // Counter-clockwise front faces with a Y-flipped projection; mirrored transforms swap it.
    VkFrontFace front_face = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    bool depth_test = true;
    bool depth_write = true;
    VkCompareOp depth_compare = VK_COMPARE_OP_GREATER_OR_EQUAL;  // reversed Z: near is 1
    // Blending of the single colour attachment; none when `blend` is false.
    bool blend = false;
    VkBlendFactor src_color = VK_BLEND_FACTOR_SRC_ALPHA;
    VkBlendFactor dst_color = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    VkBlendFactor src_alpha = VK_BLEND_FACTOR_ONE;
    VkBlendFactor dst_alpha = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    VkFormat color_format = VK_FORMAT_R8G8B8A8_UNORM;  // UNDEFINED: depth only (no fragment shader needed)
    VkFormat depth_format = VK_FORMAT_D32_SFLOAT;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
};

// Viewport and scissor are dynamic state, set when drawing.
Result<VkPipeline> create_graphics_pipeline(VkDevice device, const PipelineDesc& desc);

// The pipeline `made`, or null after logging why it was not made ("<what> not made: <reason>") as a
// warning of `log_target`.
VkPipeline pipeline_or_warn(Result<VkPipeline> made, const char* log_target, const char* what);

// Pipelines made on first use and kept by key (the key names what varies between a pass's
// pipelines). A pipeline that could not be made is remembered as null, so its warning comes once
// and it is not tried again every frame. The owner destroys the pipelines with `destroy` before its
// device goes.
template <typename Key>
class PipelinesByKey {
public:
    PipelinesByKey(const char* log_target, const char* what) : log_target_(log_target), what_(what) {}

    // The pipeline of `key`, made by `make()` (a Result<VkPipeline>) the first time; null when it
    // could not be made.
    template <typename Make>
    VkPipeline get(const Key& key, Make&& make) {
        auto [it, fresh] = pipelines_.try_emplace(key, VK_NULL_HANDLE);
        if (fresh) {
            it->second = pipeline_or_warn(make(), log_target_, what_);
        }
        return it->second;
    }

    void destroy(VkDevice device) {
        for (const auto& [key, pipeline] : pipelines_) {
            if (pipeline != VK_NULL_HANDLE) {
                vkDestroyPipeline(device, pipeline, nullptr);
            }
        }
        pipelines_.clear();
    }

private:
    const char* log_target_;
    const char* what_;
    std::map<Key, VkPipeline> pipelines_;
};

}  // namespace engine::render
