/*
 * Pairs a colour image supplied from outside with depth and multisampled attachments of its own,
 * and opens and closes rendering on them. set_color comes first, then begin or begin_overlay, each
 * matched by end, and finish hands the colour image over in the layout its next user needs. The
 * colour image's current layout is tracked across these calls, so each transition starts from the
 * right one. Own attachments last until size, format or the depth-keeping choice changes.
 */
#include "engine/render/target.hpp"

namespace engine::render {

namespace {

Result<Image> attachment(GpuContext& gpu, glm::uvec2 size, VkFormat format, bool depth, VkSampleCountFlagBits samples,
                         VkImageUsageFlags extra_usage = 0) {
    ImageDesc desc{size.x, size.y};
    desc.format = format;
    desc.depth = depth;
    desc.samples = samples;
    desc.usage =
        (depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) | extra_usage;
    return Image::create(gpu, desc);
}

// A depth attachment cleared to far (0, reversed Z); kept when `resolve_into` names the
// single-sampled image the multisampled depth resolves to, or `store` is set.
VkRenderingAttachmentInfo cleared_depth(VkImageView view, bool store, VkImageView resolve_into) {
    VkRenderingAttachmentInfo depth{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    depth.imageView = view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Multisampled or not, depth that nobody reads later need not be written back to memory.
    depth.storeOp = store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // With reversed Z, 0 is the farthest depth, so anything nearer has a greater value.
    depth.clearValue.depthStencil = {0.0f, 0};
    if (resolve_into != VK_NULL_HANDLE) {
        depth.resolveMode = VK_RESOLVE_MODE_SAMPLE_ZERO_BIT;  // every device offers it
        depth.resolveImageView = resolve_into;
        depth.resolveImageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    }
    return depth;
}

// Begins rendering into `area` with one colour and one depth attachment, viewport and scissor on
// the area.
void begin_rendering(VkCommandBuffer cmd, const VkRect2D& area, const VkRenderingAttachmentInfo& color,
                     const VkRenderingAttachmentInfo& depth) {
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = area;
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    info.pDepthAttachment = &depth;
    vkCmdBeginRendering(cmd, &info);
    // The depth range stays 0 to 1: the reversal comes from the projection matrices, not from the
    // viewport.
    const VkViewport viewport{
        float(area.offset.x), float(area.offset.y), float(area.extent.width), float(area.extent.height), 0.0f, 1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &area);
}

}  // namespace

// Can be called for each new image, as when a swapchain hands out a different one: the image, view
// and layout are always replaced, the attachments only when they no longer fit.
Status ViewTarget::set_color(GpuContext& gpu, VkImage image, VkImageView view, VkFormat format, glm::uvec2 size,
                             VkImageLayout layout, bool keep_depth) {
    // Compared before the members are overwritten. `keep_depth` counts as a change because it
    // decides whether the depth image is created with sampled usage.
    const bool resized = size != size_ || format != format_ || keep_depth != keep_depth_;
    keep_depth_ = keep_depth;
    color_ = image;
    color_view_ = view;
    layout_ = layout;
    // `depth_` is empty before the first call, which therefore goes on to create it.
    if (!resized && depth_) {
        return {};
    }
    format_ = format;
    size_ = size;
    // Dropped here and made again by the next begin with 4 samples, so targets that never
    // multisample don't pay for them.
    msaa_color_ = Image{};
    msaa_depth_ = Image{};
    auto depth =
        attachment(gpu, size, depth_format, true, VK_SAMPLE_COUNT_1_BIT, keep_depth ? VK_IMAGE_USAGE_SAMPLED_BIT : 0);
    if (!depth) {
        return Error{depth.error()};
    }
    depth_ = std::move(*depth);
    return {};
}

Status ViewTarget::ensure_multisampled(GpuContext& gpu) {
    // Testing colour alone is enough, since both images are stored together.
    if (msaa_color_) {
        return {};
    }
    auto color = attachment(gpu, size_, format_, false, VK_SAMPLE_COUNT_4_BIT);
    auto depth = attachment(gpu, size_, depth_format, true, VK_SAMPLE_COUNT_4_BIT);
    // Both results are held locally until this check, so a failure of either leaves the members
    // empty and the next call tries again.
    if (!color || !depth) {
        return Error{color ? depth.error() : color.error()};
    }
    msaa_color_ = std::move(*color);
    msaa_depth_ = std::move(*depth);
    return {};
}

Status ViewTarget::begin(GpuContext& gpu, VkCommandBuffer cmd, const ExtractedView& view, uint32_t samples) {
    return begin(gpu, cmd, view.viewport, view.clear, samples);
}

// With 4 samples it draws into the multisampled images and resolves into the supplied colour
// image; other values draw into that image directly. The caller records its draws next and then
// calls end.
Status ViewTarget::begin(GpuContext& gpu, VkCommandBuffer cmd, const Viewport& viewport,
                         const std::optional<glm::vec4>& clear, uint32_t samples) {
    if (samples == 4) {
        // Comes before any command is recorded, so a failure leaves the command buffer and
        // `layout_` untouched.
        if (Status s = ensure_multisampled(gpu); !s) {
            return s;
        }
    }
    const bool whole = viewport.position == glm::uvec2(0) && viewport.size == size_;
    // A full clear may discard the old contents; anything else must keep them.
    const VkImageLayout from = clear && whole ? VK_IMAGE_LAYOUT_UNDEFINED : layout_;
    transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, from, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    layout_ = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    const Image& depth_image = samples == 4 ? msaa_depth_ : depth_;
    // Old depth is never needed, as the attachment is cleared on load.
    transition(cmd, depth_image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    // The single-sampled depth image is the resolve destination here, so it needs an attachment
    // layout too.
    if (samples == 4 && keep_depth_) {
        transition(cmd, depth_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    }

    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    if (clear) {
        color.clearValue.color = {{clear->r, clear->g, clear->b, clear->a}};
    }
    if (samples == 4) {
        transition(cmd, msaa_color_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        color.imageView = msaa_color_.view();
        // Only the averaged result in the supplied image is kept; the samples themselves can be
        // discarded.
        color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
        color.resolveImageView = color_view_;
        color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    } else {
        color.imageView = color_view_;
    }
    const VkRect2D area{{int32_t(viewport.position.x), int32_t(viewport.position.y)},
                        {viewport.size.x, viewport.size.y}};
    // Null unless multisampled depth must be kept: a single-sampled pass already writes `depth_`
    // itself.
    const VkImageView resolve_depth = samples == 4 && keep_depth_ ? depth_.view() : VK_NULL_HANDLE;
    begin_rendering(cmd, area, color, cleared_depth(depth_image.view(), keep_depth_, resolve_depth));
    return {};
}

// Draws single-sampled over the whole image on top of what is there. Its depth starts cleared, so
// earlier geometry can't hide the overlay. This discards the contents of `depth_`, so anything
// reading the view's kept depth must come first.
void ViewTarget::begin_overlay(VkCommandBuffer cmd) {
    transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, layout_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    layout_ = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    transition(cmd, depth_, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = color_view_;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    begin_rendering(cmd, {{0, 0}, {size_.x, size_.y}}, color, cleared_depth(depth_.view(), false, VK_NULL_HANDLE));
}

void ViewTarget::end(VkCommandBuffer cmd) { vkCmdEndRendering(cmd); }

// Readies the colour image as an attachment, contents kept, without opening rendering; the caller
// does that itself.
void ViewTarget::attach(VkCommandBuffer cmd) {
    transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, layout_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    layout_ = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
}

// Call it after end, since layout transitions don't belong inside open rendering. Nothing is
// recorded if the image is already in the requested layout.
void ViewTarget::finish(VkCommandBuffer cmd, VkImageLayout layout) {
    if (layout_ != layout) {
        transition_raw(cmd, color_, VK_IMAGE_ASPECT_COLOR_BIT, layout_, layout);
        layout_ = layout;
    }
}

}  // namespace engine::render
