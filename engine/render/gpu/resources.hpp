#pragma once
// GPU buffers and images, each owning its memory. Moves transfer ownership; destruction frees.
// Part of the GPU layer (see context.hpp): for engine modules that draw, not for the game.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/base/result.hpp"

namespace engine::render {

class GpuContext;

class Buffer {
public:
    Buffer() = default;
    // Host-visible buffers stay mapped for their whole life.
    static Result<Buffer> create(GpuContext& gpu, VkDeviceSize size, VkBufferUsageFlags usage, bool host_visible);
    ~Buffer();
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(Buffer&& other) noexcept;

    VkBuffer handle() const { return buffer_; }
    VkDeviceSize size() const { return size_; }
    // Mapped bytes of a host-visible buffer; null otherwise.
    std::byte* mapped() const { return mapped_; }
    void write(std::span<const std::byte> bytes, VkDeviceSize offset = 0);
    explicit operator bool() const { return buffer_ != VK_NULL_HANDLE; }

private:
    void release();
    VkDevice device_ = VK_NULL_HANDLE;
    VkBuffer buffer_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    VkDeviceSize size_ = 0;
    std::byte* mapped_ = nullptr;
};

struct ImageDesc {
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t layers = 1;
    uint32_t slices = 0;  // above 0: a 3D image of that many slices (one layer, one mip)
    uint32_t mip_levels = 1;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    VkImageUsageFlags usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
    bool cube = false;
    bool depth = false;
};

class Image {
public:
    Image() = default;
    static Result<Image> create(GpuContext& gpu, const ImageDesc& desc);
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;

    VkImage handle() const { return image_; }
    VkImageView view() const { return view_; }
    const ImageDesc& desc() const { return desc_; }
    VkImageAspectFlags aspect() const { return desc_.depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT; }
    explicit operator bool() const { return image_ != VK_NULL_HANDLE; }

private:
    void release();
    VkDevice device_ = VK_NULL_HANDLE;
    VkImage image_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    ImageDesc desc_{};
};

// A layout transition of all mips and layers of `image` (synchronization2, conservative stages).
void transition(VkCommandBuffer cmd, const Image& image, VkImageLayout from, VkImageLayout to);
// The same for an image not owned by an Image (swapchain images): one mip, one layer.
void transition_raw(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                    VkImageLayout to);

// Uploads tightly packed pixels of mip 0 (all layers), fills the other mips by linear
// downsampling, and leaves the image shader-readable. Images with several mips need a format
// the device can blit with linear filtering (see supports_linear_blit).
Status upload_image(GpuContext& gpu, Image& image, std::span<const std::byte> pixels);

// Whether the device can make mips of `format` by linear blits.
bool supports_linear_blit(const GpuContext& gpu, VkFormat format);
// The full mip chain length for a width x height image.
uint32_t full_mip_count(uint32_t width, uint32_t height);

// Copies mip 0, layer 0 of a colour image in `layout` into tightly packed bytes (4 bytes per pixel
// formats only); the image is returned to `layout`.
Result<std::vector<std::byte>> read_back_rgba8(GpuContext& gpu, const Image& image, VkImageLayout layout);

}  // namespace engine::render
