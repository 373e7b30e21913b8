#pragma once
// Shader modules and graphics pipelines for dynamic rendering (no render pass objects).

#include <cstdint>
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

}  // namespace engine::render
