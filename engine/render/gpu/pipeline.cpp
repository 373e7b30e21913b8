/*
 * Turns SPIR-V words and a PipelineDesc into Vulkan handles for dynamic rendering. A caller makes
 * its shader modules first, puts them in a PipelineDesc with a layout, and then builds the
 * pipeline. The state structs live on the stack and point at each other and into the description,
 * so both must stay in place until the create call returns. Errors come back in the Result, and
 * pipeline_or_warn turns one into a log line and a null handle. The handles are plain Vulkan ones,
 * so the caller has to destroy them.
 */
#include "engine/render/gpu/pipeline.hpp"

#include <string>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"

namespace engine::render {

Result<VkShaderModule> create_shader_module(VkDevice device, std::span<const uint32_t> spirv) {
    VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // Vulkan wants the size in bytes while the span counts 32-bit words: 100 words give 400.
    info.codeSize = spirv.size_bytes();
    info.pCode = spirv.data();
    VkShaderModule module = VK_NULL_HANDLE;
    if (VkResult r = vkCreateShaderModule(device, &info, nullptr, &module); r != VK_SUCCESS) {
        return vk_error("vkCreateShaderModule", r);
    }
    return module;
}

Result<VkPipeline> create_graphics_pipeline(VkDevice device, const PipelineDesc& desc) {
    // Both shaders must name their entry point "main". Only the fragment stage takes
    // specialisation constants.
    VkPipelineShaderStageCreateInfo stages[2] = {
        {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_VERTEX_BIT, desc.vertex,
         "main", nullptr},
        {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO, nullptr, 0, VK_SHADER_STAGE_FRAGMENT_BIT, desc.fragment,
         "main", desc.fragment_constants},
    };
    VkPipelineVertexInputStateCreateInfo vertex_input{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
    vertex_input.vertexBindingDescriptionCount = static_cast<uint32_t>(desc.bindings.size());
    vertex_input.pVertexBindingDescriptions = desc.bindings.data();
    vertex_input.vertexAttributeDescriptionCount = static_cast<uint32_t>(desc.attributes.size());
    vertex_input.pVertexAttributeDescriptions = desc.attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    assembly.topology = desc.topology;

    VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
    // The counts must be given even though the viewport and scissor themselves are dynamic and
    // their pointers stay null.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    VkPipelineRasterizationStateCreateInfo raster{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = desc.cull;
    raster.frontFace = desc.front_face;
    raster.lineWidth = 1.0f;

    VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    multisample.rasterizationSamples = desc.samples;

    VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
    // With the test off, Vulkan writes no depth either, whatever depth_write says.
    depth.depthTestEnable = desc.depth_test;
    depth.depthWriteEnable = desc.depth_write;
    depth.depthCompareOp = desc.depth_compare;

    VkPipelineColorBlendAttachmentState attachment{};
    attachment.blendEnable = desc.blend;
    attachment.srcColorBlendFactor = desc.src_color;
    attachment.dstColorBlendFactor = desc.dst_color;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.srcAlphaBlendFactor = desc.src_alpha;
    attachment.dstAlphaBlendFactor = desc.dst_alpha;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    // The zero-initialised mask would write no channel at all, so it is needed even without
    // blending.
    attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    VkPipelineColorBlendStateCreateInfo blend{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
    // An undefined colour format means a depth-only pipeline. The attachment counts for blending
    // and rendering both follow this flag and must agree.
    const bool has_color = desc.color_format != VK_FORMAT_UNDEFINED;
    blend.attachmentCount = has_color ? 1 : 0;
    blend.pAttachments = &attachment;

    const VkDynamicState dynamic_states[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
    dynamic.dynamicStateCount = 2;
    dynamic.pDynamicStates = dynamic_states;

    // Chained into the create info in place of a render pass. The formats must match the
    // attachments in use when the pipeline draws.
    VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
    rendering.colorAttachmentCount = has_color ? 1 : 0;
    rendering.pColorAttachmentFormats = &desc.color_format;
    rendering.depthAttachmentFormat = desc.depth_format;

    VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO, &rendering};
    // The fragment entry is filled in either way; with a null module the count of 1 keeps Vulkan
    // from reading it.
    info.stageCount = desc.fragment != VK_NULL_HANDLE ? 2 : 1;
    info.pStages = stages;
    info.pVertexInputState = &vertex_input;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = desc.layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    if (VkResult r = vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline); r != VK_SUCCESS) {
        return vk_error("vkCreateGraphicsPipelines", r);
    }
    return pipeline;
}

VkPipeline pipeline_or_warn(Result<VkPipeline> made, const char* log_target, const char* what) {
    if (!made) {
        log::get(log_target)->warn("{} not made: {}", what, made.error());
        return VK_NULL_HANDLE;
    }
    return *made;
}

}  // namespace engine::render
