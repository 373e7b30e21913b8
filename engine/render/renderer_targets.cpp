// Image targets: images that cameras draw into and materials sample.

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

namespace {

// A new image target cleared to transparent black and ready to be sampled.
Result<std::unique_ptr<Renderer::ImageTarget>> make_image_target(GpuContext& gpu, const asset::Image& asset) {
    ImageDesc desc{asset.width, asset.height};
    desc.format = vk_format(asset);
    // The transfer destination use is for the clear below; the source use lets read_target copy
    // the picture out.
    desc.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    auto image = Image::create(gpu, desc);
    if (!image) {
        return Error{image.error()};
    }
    // This waits for the GPU, so the clear and both transitions are complete before the target is
    // returned.
    gpu.submit_and_wait([&](VkCommandBuffer cmd) {
        transition(cmd, *image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        const VkClearColorValue clear{};
        const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdClearColorImage(cmd, image->handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
        transition(cmd, *image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    });
    auto target = std::make_unique<Renderer::ImageTarget>();
    target->color = std::move(*image);
    // The handles are taken from target->color because the image has just been moved there. The
    // last argument tells the target which layout the clear left the image in.
    if (Status s = target->target.set_color(gpu, target->color.handle(), target->color.view(), desc.format,
                                            {desc.width, desc.height}, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        !s) {
        return Error{s.error()};
    }
    return target;
}

}  // namespace

// Brings the image targets in line with the frame's views and the existing image assets. Must run
// before record_views, as target_of only finds targets and never makes them.
Status Renderer::prepare_image_targets(const ExtractedFrame& frame, ecs::World& world) {
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    for (auto it = image_targets_.begin(); it != image_targets_.end();) {
        if (images == nullptr || !images->contains(it->first)) {
            // Frames in flight may still use the image, so the GPU is idled first. The texture
            // entry is cleared before the erase destroys the view it refers to.
            vkDeviceWaitIdle(gpu_->device());
            textures_->clear_render_target(it->first);
            it = image_targets_.erase(it);
        } else {
            ++it;
        }
    }
    for (const ExtractedView& view : frame.views) {
        if (view.target.kind != RenderTarget::Kind::Image) {
            continue;
        }
        const asset::Image& asset = *images->get(view.target.image);
        // For an image seen for the first time this inserts a null entry, which is either filled
        // below or erased again.
        auto& target = image_targets_[view.target.image.id()];
        // A target is kept only if both size and format still match; otherwise it is made again
        // and its picture starts out cleared.
        if (target && target->target.size() == view.target_size && target->color.desc().format == vk_format(asset)) {
            continue;
        }
        if (target) {
            vkDeviceWaitIdle(gpu_->device());  // the old image may still be read by a frame in flight
        }
        auto made = make_image_target(*gpu_, asset);
        if (!made) {
            // target_of dereferences whatever entry it finds, so a null one must not be left
            // behind.
            image_targets_.erase(view.target.image.id());
            return Error{"render target image: " + made.error()};
        }
        target = std::move(*made);
        // A new image has a new view, so materials must be pointed at it each time the target is
        // remade.
        textures_->set_render_target(view.target.image.id(), target->color.view());
    }
    return {};
}

// Null means there is nothing to draw into: the window is inactive, or the image has no target.
// record_views skips such views.
ViewTarget* Renderer::target_of(const RenderTarget& target) {
    if (target.kind == RenderTarget::Kind::Window) {
        return window_active_ ? &window_target_ : nullptr;
    }
    auto it = image_targets_.find(target.image.id());
    return it == image_targets_.end() ? nullptr : &it->second->target;
}

// Copies a target's pixels back to the CPU. It idles the device first, so submitted drawing has
// finished, at the price of a full stall.
Result<std::vector<std::byte>> Renderer::read_target(const RenderTarget& target) {
    vkDeviceWaitIdle(gpu_->device());
    if (target.kind == RenderTarget::Kind::Window) {
        // Window reads work only without a swapchain, and an undefined layout means the headless
        // image has never been drawn.
        if (swapchain_ || !headless_color_ || window_target_.layout() == VK_IMAGE_LAYOUT_UNDEFINED) {
            return Error{"read back: only a drawn headless frame or image target can be read"};
        }
        return read_back_rgba8(*gpu_, headless_color_, window_target_.layout());
    }
    auto it = image_targets_.find(target.image.id());
    if (it == image_targets_.end()) {
        return Error{"read back: the image has not been drawn into"};
    }
    return read_back_rgba8(*gpu_, it->second->color, it->second->target.layout());
}

}  // namespace engine::render
