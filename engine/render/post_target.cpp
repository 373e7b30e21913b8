// The floating-point pictures post effects start from, and the images their passes write.

#include "engine/render/post_chain.hpp"

namespace engine::render {

// Naming UNDEFINED as the old layout lets Vulkan drop the contents. The layout is tracked as
// commands are recorded, so they must be submitted in the same order.
void TrackedImage::use(VkCommandBuffer cmd, VkImageLayout to, bool discard) {
    transition(cmd, image, discard ? VK_IMAGE_LAYOUT_UNDEFINED : layout, to);
    layout = to;
}

Result<TrackedImage> make_post_image(GpuContext& gpu, glm::uvec2 size, VkFormat format) {
    // Vulkan does not allow zero-sized images, so an empty size becomes 1 pixel.
    ImageDesc desc{std::max(size.x, 1u), std::max(size.y, 1u)};
    desc.format = format;
    // Beyond drawing and sampling, the transfer uses serve the initial clear and the copy into the
    // temporal history.
    desc.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto image = Image::create(gpu, desc);
    if (!image) {
        return Error{image.error()};
    }
    TrackedImage tracked;
    tracked.image = std::move(*image);
    return tracked;
}

Status PostTarget::ensure(GpuContext& gpu, glm::uvec2 size) {
    if (size == size_ && color_[0] && color_[1]) {
        return {};
    }
    vkDeviceWaitIdle(gpu.device());  // the old pictures may still be read by a frame in flight
    for (TrackedImage& color : color_) {
        auto made = make_post_image(gpu, size, format);
        if (!made) {
            return Error{made.error()};
        }
        color = std::move(*made);
        // Start from transparent black, so parts never drawn hold no stale or undefined values.
        gpu.submit_and_wait([&](VkCommandBuffer cmd) {
            color.use(cmd, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true);
            const VkClearColorValue clear{};
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(cmd, color.image.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
        });
    }
    // Dropped because it has the old size; display() makes it again when it is next needed.
    display_ = {};
    size_ = size;
    current_ = 0;
    return {};
}

TrackedImage* PostTarget::display(GpuContext& gpu) {
    if (!display_) {
        auto made = make_post_image(gpu, size_, display_format);
        if (!made) {
            return nullptr;
        }
        display_ = std::move(*made);
    }
    return &display_;
}

Status PostTarget::begin(GpuContext& gpu, VkCommandBuffer cmd, const ExtractedView& view, uint32_t samples) {
    TrackedImage& color = current();
    // The tracked layout is lent to drawing_ here, and end() takes back the one it finishes with.
    // Skipping end() would leave current() with an outdated layout.
    if (Status s = drawing_.set_color(gpu, color.image.handle(), color.image.view(), format, size_, color.layout, true);
        !s) {
        return s;
    }
    std::optional<glm::vec4> clear = view.clear;
    // With two views that set no clear, the first clears to transparent and the second finds
    // drawn_ set, so it loads what the first drew.
    if (!clear && !drawn_) {
        clear = glm::vec4(0.0f);
    }
    drawn_ = true;
    return drawing_.begin(gpu, cmd, view.viewport, clear, samples);
}

void PostTarget::end(VkCommandBuffer cmd) {
    drawing_.end(cmd);
    current().layout = drawing_.layout();
}

// The old layout is assumed rather than tracked, so call this once after a view has been drawn,
// while the depth is still in its attachment layout.
VkImageView PostTarget::depth_for_reading(VkCommandBuffer cmd) {
    transition(cmd, drawing_.depth(), VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL,
               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return drawing_.depth().view();
}

}  // namespace engine::render
