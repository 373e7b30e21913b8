#include "engine/render/target.hpp"


namespace engine::render {

namespace {

Result<Image> attachment(GpuContext& gpu, glm::uvec2 size, VkFormat format, bool depth, VkSampleCountFlagBits samples) {
    ImageDesc desc{size.x, size.y};
    desc.format = format;
    desc.depth = depth;
    desc.samples = samples;
    desc.usage = depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    return Image::create(gpu, desc);
}

// Begins rendering into `area` with one colour attachment and a depth one cleared to far (0,
// reversed Z), viewport and scissor on the area.
void begin_rendering(VkCommandBuffer cmd, const VkRect2D& area, const VkRenderingAttachmentInfo& color,
                     VkImageView depth_view) {
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = depth_view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depth.clearValue.depthStencil = {0.0f, 0};
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = area;
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    info.pDepthAttachment = &depth;
    vkCmdBeginRendering(cmd, &info);
    const VkViewport viewport{float(area.offset.x), float(area.offset.y), float(area.extent.width),
                              float(area.extent.height), 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &area);
}

}  // namespace

Status ViewTarget::set_color(GpuContext& gpu, VkImage image, VkImageView view, VkFormat format, glm::uvec2 size,
                             VkImageLayout layout) {
    const bool resized = size != size_ || format != format_;
    color_ = image;
    color_view_ = view;
    layout_ = layout;
    if (!resized && depth_) {
        return {};
    }
    format_ = format;
    size_ = size;
    msaa_color_ = Image{};
    msaa_depth_ = Image{};
    auto depth = attachment(gpu, size, depth_format, true, VK_SAMPLE_COUNT_1_BIT);
    if (!depth) {
        return Error{depth.error()};
    }
    depth_ = std::move(*depth);
    return {};
}

Status ViewTarget::ensure_multisampled(GpuContext& gpu) {
    if (msaa_color_) {
        return {};
    }
    auto color = attachment(gpu, size_, format_, false, VK_SAMPLE_COUNT_4_BIT);
    auto depth = attachment(gpu, size_, depth_format, true, VK_SAMPLE_COUNT_4_BIT);
    if (!color || !depth) {
        return Error{color ? depth.error() : color.error()};
    }
    msaa_color_ = std::move(*color);
    msaa_depth_ = std::move(*depth);
    return {};
}

Status ViewTarget::begin(GpuContext& gpu, VkCommandBuffer cmd, const ExtractedView& view, uint32_t samples) {
    if (samples == 4) {
        if (Status s = ensure_multisampled(gpu); !s) {
            return s;
        }
    }
    const bool whole = view.viewport.position == glm::uvec2(0) && view.viewport.size == size_;
    // A full clear may discard the old contents; anything else must keep them.
    const VkImageLayout from = view.clear && whole ? VK_IMAGE_LAYOUT_UNDEFINED : layout_;
    transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, from, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    layout_ = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const Image& depth_image = samples == 4 ? msaa_depth_ : depth_;
    transition(cmd, depth_image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);

    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = view.clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (view.clear) {
        color.clearValue.color = {{view.clear->r, view.clear->g, view.clear->b, view.clear->a}};
    }
    if (samples == 4) {
        transition(cmd, msaa_color_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        color.imageView = msaa_color_.view();
        color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
        color.resolveImageView = color_view_;
        color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    } else {
        color.imageView = color_view_;
    }
    const VkRect2D area{{int32_t(view.viewport.position.x), int32_t(view.viewport.position.y)},
                        {view.viewport.size.x, view.viewport.size.y}};
    begin_rendering(cmd, area, color, depth_image.view());
    return {};
}

void ViewTarget::begin_overlay(VkCommandBuffer cmd) {
    transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, layout_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    layout_ = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    transition(cmd, depth_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = color_view_;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    begin_rendering(cmd, {{0, 0}, {size_.x, size_.y}}, color, depth_.view());
}

void ViewTarget::end(VkCommandBuffer cmd) { vkCmdEndRendering(cmd); }

void ViewTarget::finish(VkCommandBuffer cmd, VkImageLayout layout) {
    if (layout_ != layout) {
        transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, layout_, layout);
        layout_ = layout;
    }
}

}  // namespace engine::render
