#pragma once
// The window's swapchain: images, their views and present semaphores, recreated on resize and
// when the present mode changes. vsync presents with FIFO; without vsync, mailbox when the
// surface offers it, else immediate.

#include <memory>
#include <optional>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/vec2.hpp>

#include "engine/base/result.hpp"

namespace engine::render {

class GpuContext;

class Swapchain {
public:
    // Takes ownership of `surface`.
    Swapchain(GpuContext& gpu, VkSurfaceKHR surface) : gpu_(&gpu), surface_(surface) {}
    ~Swapchain();
    Swapchain(const Swapchain&) = delete;
    Swapchain& operator=(const Swapchain&) = delete;

    // (Re)builds the swapchain for a drawable of `size`; a zero size (minimised) leaves none.
    Status rebuild(glm::uvec2 size, bool vsync);
    // The next image, signalling `acquired`; none when the swapchain must be rebuilt first.
    Result<std::optional<uint32_t>> acquire(VkSemaphore acquired);
    // False when the swapchain must be rebuilt; an error for anything worse.
    Result<bool> present(uint32_t index);

    bool ready() const { return swapchain_ != VK_NULL_HANDLE; }
    VkImage image(uint32_t i) const { return images_[i]; }
    VkImageView view(uint32_t i) const { return views_[i]; }
    VkSemaphore rendered(uint32_t i) const { return rendered_[i]; }
    VkFormat format() const { return format_; }
    glm::uvec2 extent() const { return extent_; }
    VkPresentModeKHR present_mode() const { return mode_; }
    bool vsync() const { return vsync_; }
    // Whether images can be copied out (screenshots).
    bool can_copy() const { return can_copy_; }

private:
    void release_images();
    // Replaces the swapchain by one of `extent` (not zero) for the surface's `caps`.
    Status create_swapchain(const VkSurfaceCapabilitiesKHR& caps, glm::uvec2 extent);
    // A view and a rendered semaphore for each image of the swapchain.
    void create_image_views();
    VkPresentModeKHR choose_mode(bool vsync) const;

    GpuContext* gpu_;
    VkSurfaceKHR surface_;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    std::vector<VkImage> images_;
    std::vector<VkImageView> views_;
    std::vector<VkSemaphore> rendered_;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    glm::uvec2 extent_{0};
    VkPresentModeKHR mode_ = VK_PRESENT_MODE_FIFO_KHR;
    bool vsync_ = true;
    bool can_copy_ = false;
};

}  // namespace engine::render
