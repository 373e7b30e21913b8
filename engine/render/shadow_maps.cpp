/*
 * Owns the layered depth image that lights draw shadows into, with the sampler and depth-only
 * pipeline that go with it. create builds everything and leaves the image ready for sampling. For
 * each frame's shadows the caller moves the image to the depth attachment layout, calls begin for
 * a layer, binds pipeline and layout, draws, ends the rendering, and moves the image back before
 * binding() is used for sampling. Depth is reversed throughout: 0 is far and larger values are
 * nearer.
 */
#include "engine/render/shadow_maps.hpp"

#include "engine/render/extract.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

Result<std::unique_ptr<ShadowMaps>> ShadowMaps::create(GpuContext& gpu, VkDescriptorSetLayout view_layout,
                                                       std::span<const uint32_t> vertex_spirv) {
    // Held by the owning pointer from the start, so any early return below runs the destructor,
    // which frees just the parts made so far.
    std::unique_ptr<ShadowMaps> maps(new ShadowMaps(gpu));
    ImageDesc desc{size, size};
    desc.layers = max_shadow_maps;
    desc.format = format;
    desc.depth = true;
    desc.usage =
        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto image = Image::create(gpu, desc);
    if (!image) {
        return Error{image.error()};
    }
    maps->array_ = std::move(*image);
    // A rendering pass needs a view of the single layer it draws into. The shaders read the image
    // through its own view, which binding() hands out.
    for (uint32_t layer = 0; layer < max_shadow_maps; ++layer) {
        VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view.image = maps->array_.handle();
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, layer, 1};
        VkImageView handle = VK_NULL_HANDLE;
        if (VkResult r = vkCreateImageView(gpu.device(), &view, nullptr, &handle); r != VK_SUCCESS) {
            return vk_error("vkCreateImageView", r);
        }
        maps->layers_.push_back(handle);
    }
    VkSamplerCreateInfo sampler{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    sampler.magFilter = sampler.minFilter = VK_FILTER_LINEAR;
    sampler.addressModeU = sampler.addressModeV = sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.compareEnable = VK_TRUE;
    // The sampler returns lit when the receiver's depth is at least the stored one. With 0.6
    // stored, a receiver at 0.4 lies behind the caster and is in shadow, while one at 0.7 is
    // nearer the light and lit.
    sampler.compareOp = VK_COMPARE_OP_GREATER_OR_EQUAL;  // reversed Z
    sampler.maxLod = 0.0f;
    if (VkResult r = vkCreateSampler(gpu.device(), &sampler, nullptr, &maps->sampler_); r != VK_SUCCESS) {
        return vk_error("vkCreateSampler", r);
    }
    // Depth 0 is the far plane: until a light draws into a layer, everything compares as lit.
    gpu.submit_and_wait([&](VkCommandBuffer cmd) {
        // Starting from the undefined layout is fine as the old contents are not needed. The final
        // transition gives the layout binding() promises, so the maps can be sampled even if no
        // light ever draws.
        transition(cmd, maps->array_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        const VkClearDepthStencilValue far{0.0f, 0};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, max_shadow_maps};
        vkCmdClearDepthStencilImage(cmd, maps->array_.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &far, 1, &range);
        transition(cmd, maps->array_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    if (Status s = maps->make_pipeline(view_layout, vertex_spirv); !s) {
        return Error{s.error()};
    }
    return maps;
}

// Builds the pipeline layout, then the pipeline that uses it. Set 0 has the view layout, so the
// renderer can bind its ordinary view set here too.
Status ShadowMaps::make_pipeline(VkDescriptorSetLayout view_layout, std::span<const uint32_t> vertex_spirv) {
    // Room for one matrix, which record_shadows pushes for each layer.
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(glm::mat4)};
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 1;
    info.pSetLayouts = &view_layout;
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &push;
    if (VkResult r = vkCreatePipelineLayout(gpu_->device(), &info, nullptr, &layout_); r != VK_SUCCESS) {
        return vk_error("vkCreatePipelineLayout", r);
    }
    auto vertex = create_shader_module(gpu_->device(), vertex_spirv);
    if (!vertex) {
        return Error{vertex.error()};
    }
    using V = gpu_layout::Vertex;
    PipelineDesc desc;
    desc.vertex = *vertex;
    // Only depth is written, so there is no fragment stage and, below, no colour format.
    desc.fragment = VK_NULL_HANDLE;
    desc.layout = layout_;
    desc.bindings = {{0, sizeof(V), VK_VERTEX_INPUT_RATE_VERTEX}};
    // Of the full mesh vertex only the position and the skinning inputs are read. The stride is
    // still the whole vertex, so the same vertex buffers serve both passes.
    desc.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, position)},
                       {6, 0, VK_FORMAT_R16G16B16A16_UINT, offsetof(V, joints)},
                       {7, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, weights)}};
    desc.cull = VK_CULL_MODE_NONE;  // both faces cast: open meshes and mirrored casters stay right
    desc.color_format = VK_FORMAT_UNDEFINED;
    desc.depth_format = format;
    auto pipeline = create_graphics_pipeline(gpu_->device(), desc);
    // A pipeline no longer needs its shader module once created, so the module goes before the
    // result is checked and is freed on failure too.
    vkDestroyShaderModule(gpu_->device(), *vertex, nullptr);
    if (!pipeline) {
        return Error{pipeline.error()};
    }
    pipeline_ = *pipeline;
    return {};
}

// Handles may be null when create stopped halfway. The GPU must have finished with all of them.
// The layer views are destroyed here, before the array_ member releases the image they look into.
ShadowMaps::~ShadowMaps() {
    if (pipeline_ != VK_NULL_HANDLE) {
        vkDestroyPipeline(gpu_->device(), pipeline_, nullptr);
    }
    if (layout_ != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(gpu_->device(), layout_, nullptr);
    }
    if (sampler_ != VK_NULL_HANDLE) {
        vkDestroySampler(gpu_->device(), sampler_, nullptr);
    }
    for (VkImageView view : layers_) {
        vkDestroyImageView(gpu_->device(), view, nullptr);
    }
}

VkDescriptorImageInfo ShadowMaps::binding() const {
    return {sampler_, array_.view(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

// Opens rendering into one layer and leaves it open, so the caller must end it. `layer` must be
// below max_shadow_maps, and the image must already be in the depth attachment layout.
void ShadowMaps::begin(VkCommandBuffer cmd, uint32_t layer) const {
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = layers_[layer];
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    // Each pass starts from the far plane, so nothing remains of the previous view's or frame's
    // casters.
    depth.clearValue.depthStencil = {0.0f, 0};
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {size, size}};
    info.layerCount = 1;
    info.pDepthAttachment = &depth;
    vkCmdBeginRendering(cmd, &info);
    const VkViewport viewport{0.0f, 0.0f, float(size), float(size), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {size, size}};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
}

}  // namespace engine::render
