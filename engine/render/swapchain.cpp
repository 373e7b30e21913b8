/*
 * Manages a surface's swapchain through rebuild, acquire and present. A rebuild waits for the
 * device, drops the per-image objects, then creates a new swapchain with one view and one
 * semaphore per image. Images, views and semaphores share an index, the one acquire returns and
 * present takes. When acquire gives no image or present returns false, the owner is expected to
 * rebuild; a zero extent leaves no swapchain, so ready() has to be checked before acquiring.
 */
#include "engine/render/swapchain.hpp"

#include <algorithm>
#include <string>

#include <glm/common.hpp>

#include "engine/render/gpu/context.hpp"

namespace engine::render {

namespace {

// Takes the first 8-bit sRGB format in the surface's own order, else the first format listed, else
// a fixed default when the list is empty.
VkSurfaceFormatKHR choose_format(VkPhysicalDevice device, VkSurfaceKHR surface) {
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, surface, &count, formats.data());
    // Shaders write linear light: an sRGB swapchain encodes it for the display.
    for (const VkSurfaceFormatKHR& f : formats) {
        if ((f.format == VK_FORMAT_B8G8R8A8_SRGB || f.format == VK_FORMAT_R8G8B8A8_SRGB) &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            return f;
        }
    }
    return formats.empty() ? VkSurfaceFormatKHR{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}
                           : formats.front();
}

}  // namespace

// Vulkan requires the swapchain to go before its surface, and the views before the images they
// refer to. There is no wait here, so the GPU must already be done with them.
Swapchain::~Swapchain() {
    release_images();
    if (swapchain_ != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(gpu_->device(), swapchain_, nullptr);
    }
    vkDestroySurfaceKHR(gpu_->instance(), surface_, nullptr);
}

// The images belong to the swapchain, so their handles are only forgotten, not destroyed. Clearing
// the lists makes a second call harmless.
void Swapchain::release_images() {
    for (VkImageView view : views_) {
        vkDestroyImageView(gpu_->device(), view, nullptr);
    }
    for (VkSemaphore semaphore : rendered_) {
        vkDestroySemaphore(gpu_->device(), semaphore, nullptr);
    }
    views_.clear();
    rendered_.clear();
    images_.clear();
}

VkPresentModeKHR Swapchain::choose_mode(bool vsync) const {
    if (vsync) {
        return VK_PRESENT_MODE_FIFO_KHR;  // always available
    }
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu_->physical_device(), surface_, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu_->physical_device(), surface_, &count, modes.data());
    // Listed by preference: mailbox replaces waiting images without tearing, immediate may tear. A
    // surface offering just FIFO and immediate gets immediate; with neither, FIFO remains.
    for (VkPresentModeKHR wanted : {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}) {
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) {
            return wanted;
        }
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

Status Swapchain::rebuild(glm::uvec2 size, bool vsync) {
    // Submitted work may still use the views and semaphores destroyed next.
    vkDeviceWaitIdle(gpu_->device());
    release_images();
    VkSurfaceCapabilitiesKHR caps;
    if (VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu_->physical_device(), surface_, &caps);
        r != VK_SUCCESS) {
        return vk_error("vkGetPhysicalDeviceSurfaceCapabilitiesKHR", r);
    }
    // A width of UINT32_MAX means the surface leaves the size to the swapchain, and only then does
    // `size` count. With limits of 1x1 to 4096x4096, a request for 5000x700 becomes 4096x700.
    glm::uvec2 extent = caps.currentExtent.width != UINT32_MAX
                            ? glm::uvec2(caps.currentExtent.width, caps.currentExtent.height)
                            : glm::clamp(size, glm::uvec2(caps.minImageExtent.width, caps.minImageExtent.height),
                                         glm::uvec2(caps.maxImageExtent.width, caps.maxImageExtent.height));
    // Set before create_swapchain, which reads it to choose the present mode, and kept even when
    // no swapchain is made.
    vsync_ = vsync;
    // Vulkan allows no swapchain with a zero extent. This counts as success, and ready() turns
    // false.
    if (extent.x == 0 || extent.y == 0) {
        if (swapchain_ != VK_NULL_HANDLE) {
            vkDestroySwapchainKHR(gpu_->device(), swapchain_, nullptr);
            swapchain_ = VK_NULL_HANDLE;
        }
        extent_ = extent;
        return {};
    }
    if (Status s = create_swapchain(caps, extent); !s) {
        return s;
    }
    create_image_views();
    return {};
}

Status Swapchain::create_swapchain(const VkSurfaceCapabilitiesKHR& caps, glm::uvec2 extent) {
    const VkSurfaceFormatKHR format = choose_format(gpu_->physical_device(), surface_);
    mode_ = choose_mode(vsync_);
    VkSwapchainCreateInfoKHR info{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    info.surface = surface_;
    // One image above the minimum makes it less likely that acquire has to wait. A maximum of 0
    // means no limit: minimum 2 gives 3 images, but with a maximum of 2 it stays at 2.
    info.minImageCount =
        caps.maxImageCount == 0 ? caps.minImageCount + 1 : std::min(caps.minImageCount + 1, caps.maxImageCount);
    info.imageFormat = format.format;
    info.imageColorSpace = format.colorSpace;
    info.imageExtent = {extent.x, extent.y};
    info.imageArrayLayers = 1;
    // Screenshots copy out of the presented image.
    info.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    // Not every surface allows copying from its images, so callers check can_copy() first.
    can_copy_ = (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = mode_;
    info.clipped = VK_TRUE;
    // Passing the old swapchain lets the driver reuse its resources. It is retired even if
    // creation fails, so it is destroyed below in both cases.
    info.oldSwapchain = swapchain_;
    VkSwapchainKHR created = VK_NULL_HANDLE;
    VkResult r = vkCreateSwapchainKHR(gpu_->device(), &info, nullptr, &created);
    if (swapchain_ != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(gpu_->device(), swapchain_, nullptr);
    }
    swapchain_ = created;
    if (r != VK_SUCCESS) {
        swapchain_ = VK_NULL_HANDLE;
        return vk_error("vkCreateSwapchainKHR", r);
    }
    // Updated only on success; create_image_views reads this format next.
    format_ = format.format;
    extent_ = extent;
    return {};
}

// Appends to `views_` and `rendered_`, so both must be empty on entry, as release_images leaves
// them.
void Swapchain::create_image_views() {
    uint32_t count = 0;
    vkGetSwapchainImagesKHR(gpu_->device(), swapchain_, &count, nullptr);
    images_.resize(count);
    vkGetSwapchainImagesKHR(gpu_->device(), swapchain_, &count, images_.data());
    for (VkImage image : images_) {
        VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format_;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView handle = VK_NULL_HANDLE;
        vkCreateImageView(gpu_->device(), &view, nullptr, &handle);
        views_.push_back(handle);
        // One per image rather than per frame, because a present may still be waiting on it until
        // that same image is acquired again.
        VkSemaphoreCreateInfo semaphore{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore rendered = VK_NULL_HANDLE;
        vkCreateSemaphore(gpu_->device(), &semaphore, nullptr, &rendered);
        rendered_.push_back(rendered);
    }
}

// Blocks without a timeout until an image is free.
Result<std::optional<uint32_t>> Swapchain::acquire(VkSemaphore acquired) {
    uint32_t index = 0;
    VkResult r = vkAcquireNextImageKHR(gpu_->device(), swapchain_, UINT64_MAX, acquired, VK_NULL_HANDLE, &index);
    // No image was acquired and `acquired` will not be signalled, so nothing may wait on it.
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        return std::optional<uint32_t>{};
    }
    // Suboptimal still delivers an image and signals the semaphore, so it counts as success and
    // the frame goes ahead.
    if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) {
        return vk_error("vkAcquireNextImageKHR", r);
    }
    return std::optional<uint32_t>{index};
}

// Waits on this image's own semaphore, which the submission that rendered it must signal. The
// image must already be in the present layout.
Result<bool> Swapchain::present(uint32_t index) {
    VkPresentInfoKHR info{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &rendered_[index];
    info.swapchainCount = 1;
    info.pSwapchains = &swapchain_;
    info.pImageIndices = &index;
    VkResult r = vkQueuePresentKHR(gpu_->queue(), &info);
    // A suboptimal present still shows the image, yet also reports false so that the swapchain
    // gets rebuilt to fit.
    if (r == VK_ERROR_OUT_OF_DATE_KHR || r == VK_SUBOPTIMAL_KHR) {
        return false;
    }
    if (r != VK_SUCCESS) {
        return vk_error("vkQueuePresentKHR", r);
    }
    return true;
}

}  // namespace engine::render
