/*
 * Takes screenshot requests from a copy on the GPU to a PNG on disk without stalling the frame.
 * capture_screenshots records the copy and parks each shot under its frame slot,
 * finish_screenshots turns that slot's pixels into an image and starts the file write, and
 * deliver_screenshots reports results and removes the request entities. Failures travel the same
 * path, so every captured request gets an answer. A slot must be finished only after the GPU has
 * completed its frame, because the mapped pixels are read directly.
 */
#include "engine/render/screenshot.hpp"

#include <chrono>
#include <cstring>
#include <future>

#include "engine/asset/png.hpp"
#include "engine/base/log.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

ecs::Entity save_screenshot(ecs::World& world, std::filesystem::path path) {
    return world.spawn(Screenshot{std::move(path)});
}

void Renderer::capture_screenshots(ecs::World& world, FrameSlot& slot, uint32_t slot_index) {
    std::vector<ecs::Entity> taken;
    // Requests already marked are left out, so each is captured once even though its entity lives
    // on until delivery.
    for (auto [entity, request] : world.query<Screenshot, ecs::Without<ScreenshotCaptured>>()) {
        taken.push_back(entity);
        auto shot = std::make_unique<PendingShot>();
        shot->entity = entity;
        shot->path = request.path;
        shot->size = window_target_.size();
        const VkFormat format = window_target_.format();
        shot->bgra = format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM;
        // Four bytes per pixel, tightly packed: 1280 by 720 needs 3,686,400 bytes. The buffer is
        // mapped for finish_screenshots to read.
        auto buffer = Buffer::create(*gpu_, VkDeviceSize{shot->size.x} * shot->size.y * 4,
                                     VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
        if (swapchain_ && !swapchain_->can_copy()) {
            shot->failure = "the window's images cannot be copied on this device";
        } else if (!buffer) {
            shot->failure = buffer.error();
        } else {
            shot->pixels = std::move(*buffer);
            window_target_.finish(slot.cmd, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {shot->size.x, shot->size.y, 1};
            vkCmdCopyImageToBuffer(slot.cmd, window_target_.color_image(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                   shot->pixels.handle(), 1, &region);
        }
        captured_[slot_index].push_back(std::move(shot));
    }
    // Marking waits until the query loop is over, so the world is not changed while it is being
    // iterated.
    for (ecs::Entity entity : taken) {
        world.insert(entity, ScreenshotCaptured{});
    }
}

void Renderer::finish_screenshots(uint32_t slot_index) {
    for (auto& shot : captured_[slot_index]) {
        if (!shot->failure.empty()) {
            // A failed shot gets a future that is already set, so deliver_screenshots can treat it
            // like a finished write.
            std::promise<Status> failed;
            failed.set_value(Error{shot->failure});
            shot->written = failed.get_future();
        } else {
            asset::Image image;
            image.width = shot->size.x;
            image.height = shot->size.y;
            image.bytes.resize(size_t{image.width} * image.height * 4);
            std::memcpy(image.bytes.data(), shot->pixels.mapped(), image.bytes.size());
            // The pixels are copied by now, so the GPU buffer is released without waiting for the
            // file.
            shot->pixels = Buffer{};
            for (size_t i = 0; i < image.bytes.size(); i += 4) {
                if (shot->bgra) {
                    // PNG wants red first, so a blue-first window format has its first and third
                    // bytes swapped.
                    std::swap(image.bytes[i], image.bytes[i + 2]);
                }
                image.bytes[i + 3] = 255;  // the window is opaque whatever alpha was drawn
            }
            shot->written = std::async(std::launch::async, [path = shot->path, image = std::move(image)] {
                return asset::save_png(path, image);
            });
        }
        writing_.push_back(std::move(shot));
    }
    captured_[slot_index].clear();
}

void Renderer::deliver_screenshots(ecs::World& world) {
    for (auto it = writing_.begin(); it != writing_.end();) {
        // A zero wait only polls, so a slow write stays queued for a later call instead of
        // blocking this one.
        if ((*it)->written.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        const Status status = (*it)->written.get();
        ScreenshotSaved saved{(*it)->path, status.ok(), status.ok() ? std::string() : status.error()};
        auto logger = log::get("engine::render");
        if (saved.ok) {
            logger->info("screenshot saved to {}", saved.path.string());
        } else {
            logger->warn("screenshot {} not saved: {}", saved.path.string(), saved.reason);
        }
        const ecs::Entity entity = (*it)->entity;
        it = writing_.erase(it);
        // The shot is erased before observers run, and what they need was copied out first. If the
        // entity has gone, the event has no target. An observer may despawn the entity itself,
        // hence the second check below.
        world.trigger(saved, world.alive(entity) ? entity : ecs::Entity::none());
        if (world.alive(entity)) {
            world.despawn(entity);
        }
    }
}

}  // namespace engine::render
