/*
 * Draws into a colour image that the target owns and copies the result back to the CPU. The image
 * is made once and shared with target_, which records the rendering and tracks the image's layout.
 * Each begin needs a matching end on the same command buffer before the pixels can be read.
 */
#include "engine/render/offscreen.hpp"

#include "engine/render/gpu/context.hpp"

namespace engine::render {

Result<OffscreenTarget> OffscreenTarget::create(GpuContext& gpu, uint32_t width, uint32_t height,
                                                VkFormat color_format) {
    OffscreenTarget target;
    target.gpu_ = &gpu;
    ImageDesc color{width, height};
    color.format = color_format;
    // Sampling needs SAMPLED, and the copy in read_pixels needs TRANSFER_SRC.
    color.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    auto color_image = Image::create(gpu, color);
    if (!color_image) {
        return Error{color_image.error()};
    }
    target.color_ = std::move(*color_image);
    // A new image has no contents, hence UNDEFINED: a first begin without a clear colour keeps
    // nothing meaningful.
    if (Status s = target.target_.set_color(gpu, target.color_.handle(), target.color_.view(), color_format,
                                            {width, height}, VK_IMAGE_LAYOUT_UNDEFINED);
        !s) {
        return Error{s.error()};
    }
    return target;
}

void OffscreenTarget::begin(VkCommandBuffer cmd, std::optional<std::array<float, 4>> clear) {
    ExtractedView view;
    view.viewport = {{0, 0}, {width(), height()}};
    if (clear) {
        view.clear = glm::vec4((*clear)[0], (*clear)[1], (*clear)[2], (*clear)[3]);
    }
    // Single-sampled: nothing to allocate, so this cannot fail.
    (void)target_.begin(*gpu_, cmd, view, 1);
}

void OffscreenTarget::end(VkCommandBuffer cmd) {
    target_.end(cmd);
    target_.finish(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Set at recording time, so cmd must still be submitted before read_pixels.
    drawn_ = true;
}

Result<std::vector<std::byte>> OffscreenTarget::read_pixels(GpuContext& gpu) const {
    if (!drawn_) {
        return Error{"read back: nothing was rendered yet"};
    }
    return read_back_rgba8(gpu, color_, target_.layout());
}

}  // namespace engine::render
