#include "engine/render/offscreen.hpp"

#include "engine/render/gpu/context.hpp"

namespace engine::render {

Result<OffscreenTarget> OffscreenTarget::create(GpuContext& gpu, uint32_t width, uint32_t height,
                                                VkFormat color_format) {
    OffscreenTarget target;
    ImageDesc color{width, height};
    color.format = color_format;
    color.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                  VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto color_image = Image::create(gpu, color);
    if (!color_image) {
        return Error{color_image.error()};
    }
    ImageDesc depth{width, height};
    depth.format = depth_format;
    depth.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    depth.depth = true;
    auto depth_image = Image::create(gpu, depth);
    if (!depth_image) {
        return Error{depth_image.error()};
    }
    target.color_ = std::move(*color_image);
    target.depth_ = std::move(*depth_image);
    return target;
}

void OffscreenTarget::begin(VkCommandBuffer cmd, std::optional<std::array<float, 4>> clear) {
    // Keeping the old colour needs its contents; a cleared frame may discard them.
    const VkImageLayout from = clear ? VK_IMAGE_LAYOUT_UNDEFINED : color_layout_;
    transition(cmd, color_, from, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    transition(cmd, depth_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);

    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = color_.view();
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (clear) {
        color.clearValue.color = {{(*clear)[0], (*clear)[1], (*clear)[2], (*clear)[3]}};
    }
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = depth_.view();
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil = {0.0f, 0};  // reversed Z: far is 0

    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = {{0, 0}, {width(), height()}};
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    info.pDepthAttachment = &depth;
    vkCmdBeginRendering(cmd, &info);

    VkViewport viewport{0.0f, 0.0f, float(width()), float(height()), 0.0f, 1.0f};
    VkRect2D scissor{{0, 0}, {width(), height()}};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &scissor);
}

void OffscreenTarget::end(VkCommandBuffer cmd) {
    vkCmdEndRendering(cmd);
    transition(cmd, color_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    color_layout_ = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

Result<std::vector<std::byte>> OffscreenTarget::read_pixels(GpuContext& gpu) const {
    if (color_layout_ == VK_IMAGE_LAYOUT_UNDEFINED) {
        return Error{"read back: nothing was rendered yet"};
    }
    return read_back_rgba8(gpu, color_, color_layout_);
}

}  // namespace engine::render
