/*
 * Creates buffers and images with a dedicated memory allocation each, and moves pixels between
 * them and the CPU. Buffer and Image hold raw handles and free them in release(), which the
 * destructor and move assignment share; a null device_ marks an object that owns nothing. Uploads
 * and read-backs go through a temporary host-visible Buffer and a command buffer run by
 * submit_and_wait. Layouts are not tracked in Image, so callers must pass the true current layout
 * to each transition.
 */
#include "engine/render/gpu/resources.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/render/gpu/context.hpp"

namespace engine::render {

namespace {

// The memory type must be allowed by the resource's type bits and have all the wanted properties;
// UINT32_MAX is the answer when there is none. The caller owns the memory and binds it at offset
// 0.
Result<VkDeviceMemory> allocate(GpuContext& gpu, const VkMemoryRequirements& needs, VkMemoryPropertyFlags flags) {
    uint32_t type = gpu.find_memory_type(needs.memoryTypeBits, flags);
    if (type == UINT32_MAX) {
        return Error{"no suitable memory type"};
    }
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = needs.size;
    info.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (VkResult r = vkAllocateMemory(gpu.device(), &info, nullptr, &memory); r != VK_SUCCESS) {
        return vk_error("vkAllocateMemory", r);
    }
    return memory;
}

// Formats not listed count as 4 bytes. A format of another size needs its own case here, because
// the size check in upload_image and the format check in read_back_rgba8 both rely on this result.
uint32_t bytes_per_pixel(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8_UNORM: return 1;
        case VK_FORMAT_R16G16B16A16_SFLOAT: return 8;
        case VK_FORMAT_R32G32B32A32_SFLOAT: return 16;
        default: return 4;
    }
}

}  // namespace

// Handles are stored in the local object as soon as they exist, so an early error return frees
// whatever was made so far through its destructor.
Result<Buffer> Buffer::create(GpuContext& gpu, VkDeviceSize size, VkBufferUsageFlags usage, bool host_visible) {
    Buffer buffer;
    buffer.device_ = gpu.device();
    buffer.size_ = size;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    // Vulkan forbids buffers of size zero, so an empty request still gets a real 4-byte buffer.
    // size_ stays 0, and write() therefore copies nothing into it.
    info.size = size == 0 ? 4 : size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (VkResult r = vkCreateBuffer(gpu.device(), &info, nullptr, &buffer.buffer_); r != VK_SUCCESS) {
        // After a failure the output handle is undefined, and release() must not try to destroy
        // it.
        buffer.buffer_ = VK_NULL_HANDLE;
        return vk_error("vkCreateBuffer", r);
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(gpu.device(), buffer.buffer_, &needs);
    // Coherent memory lets write() be a plain memcpy with no flush afterwards. Device-local
    // buffers are not mapped here and must be filled by GPU commands.
    const VkMemoryPropertyFlags flags = host_visible
                                            ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                            : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    auto memory = allocate(gpu, needs, flags);
    if (!memory) {
        return Error{memory.error()};
    }
    buffer.memory_ = *memory;
    vkBindBufferMemory(gpu.device(), buffer.buffer_, buffer.memory_, 0);
    // There is no matching unmap: freeing the memory in release() ends the mapping.
    if (host_visible) {
        void* mapped = nullptr;
        if (VkResult r = vkMapMemory(gpu.device(), buffer.memory_, 0, VK_WHOLE_SIZE, 0, &mapped); r != VK_SUCCESS) {
            return vk_error("vkMapMemory", r);
        }
        buffer.mapped_ = static_cast<std::byte*>(mapped);
    }
    return buffer;
}

// Copies all the bytes or none, without reporting which. With size_ 16, 4 bytes at offset 12 fit,
// while 8 bytes there would end at 20 and are skipped, not cut short.
void Buffer::write(std::span<const std::byte> bytes, VkDeviceSize offset) {
    if (mapped_ != nullptr && !bytes.empty() && offset + bytes.size() <= size_) {
        std::memcpy(mapped_ + offset, bytes.data(), bytes.size());
    }
}

Buffer::~Buffer() { release(); }

// The members start out null through their initialisers, so the release() inside the assignment
// finds nothing to free.
Buffer::Buffer(Buffer&& other) noexcept { *this = std::move(other); }

Buffer& Buffer::operator=(Buffer&& other) noexcept {
    if (this != &other) {
        release();
        // Emptying the source leaves its destructor with nothing to do, so each handle is freed
        // once.
        device_ = std::exchange(other.device_, VK_NULL_HANDLE);
        buffer_ = std::exchange(other.buffer_, VK_NULL_HANDLE);
        memory_ = std::exchange(other.memory_, VK_NULL_HANDLE);
        size_ = std::exchange(other.size_, 0);
        mapped_ = std::exchange(other.mapped_, nullptr);
    }
    return *this;
}

// Destroys the buffer before the memory bound to it, then clears the handles so that a second call
// returns at the top. The GPU must have finished with the buffer by then.
void Buffer::release() {
    if (device_ == VK_NULL_HANDLE) {
        return;
    }
    if (buffer_ != VK_NULL_HANDLE) {
        vkDestroyBuffer(device_, buffer_, nullptr);
    }
    if (memory_ != VK_NULL_HANDLE) {
        vkFreeMemory(device_, memory_, nullptr);
    }
    device_ = VK_NULL_HANDLE;
    buffer_ = VK_NULL_HANDLE;
    memory_ = VK_NULL_HANDLE;
    mapped_ = nullptr;
}

Result<Image> Image::create(GpuContext& gpu, const ImageDesc& desc) {
    Image image;
    image.device_ = gpu.device();
    // Must be set before the view is made, because aspect() reads the depth flag from it.
    image.desc_ = desc;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    // A cube view is only allowed on an image created with this flag, which in turn needs square
    // sides and at least 6 layers from the description.
    info.flags = desc.cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    info.imageType = desc.slices > 0 ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = desc.format;
    // A 2D image has slices 0, but Vulkan still requires an extent depth of 1.
    info.extent = {desc.width, desc.height, std::max(desc.slices, 1u)};
    info.mipLevels = desc.mip_levels;
    info.arrayLayers = desc.layers;
    info.samples = desc.samples;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = desc.usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The first transition of a new image must therefore start from UNDEFINED.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (VkResult r = vkCreateImage(gpu.device(), &info, nullptr, &image.image_); r != VK_SUCCESS) {
        image.image_ = VK_NULL_HANDLE;
        return vk_error("vkCreateImage", r);
    }
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(gpu.device(), image.image_, &needs);
    auto memory = allocate(gpu, needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (!memory) {
        return Error{memory.error()};
    }
    image.memory_ = *memory;
    vkBindImageMemory(gpu.device(), image.image_, image.memory_, 0);

    VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    view.image = image.image_;
    // The cube flag wins over slices, and slices over layers. For example, 6 layers with cube set
    // give a cube view, while 4 layers without it and with slices 0 give a 2D array.
    view.viewType = desc.cube         ? VK_IMAGE_VIEW_TYPE_CUBE
                    : desc.slices > 0 ? VK_IMAGE_VIEW_TYPE_3D
                                      : (desc.layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D);
    view.format = desc.format;
    view.subresourceRange = {image.aspect(), 0, desc.mip_levels, 0, desc.layers};
    if (VkResult r = vkCreateImageView(gpu.device(), &view, nullptr, &image.view_); r != VK_SUCCESS) {
        image.view_ = VK_NULL_HANDLE;
        return vk_error("vkCreateImageView", r);
    }
    return image;
}

Image::~Image() { release(); }

Image::Image(Image&& other) noexcept { *this = std::move(other); }

Image& Image::operator=(Image&& other) noexcept {
    if (this != &other) {
        release();
        device_ = std::exchange(other.device_, VK_NULL_HANDLE);
        image_ = std::exchange(other.image_, VK_NULL_HANDLE);
        view_ = std::exchange(other.view_, VK_NULL_HANDLE);
        memory_ = std::exchange(other.memory_, VK_NULL_HANDLE);
        // The description is copied, not cleared, so a moved-from image still reports its old
        // size. Test the object itself to see whether it holds an image.
        desc_ = other.desc_;
    }
    return *this;
}

// The view goes first, then the image it refers to, then the memory beneath both.
void Image::release() {
    if (device_ == VK_NULL_HANDLE) {
        return;
    }
    if (view_ != VK_NULL_HANDLE) {
        vkDestroyImageView(device_, view_, nullptr);
    }
    if (image_ != VK_NULL_HANDLE) {
        vkDestroyImage(device_, image_, nullptr);
    }
    if (memory_ != VK_NULL_HANDLE) {
        vkFreeMemory(device_, memory_, nullptr);
    }
    device_ = VK_NULL_HANDLE;
    image_ = VK_NULL_HANDLE;
    view_ = VK_NULL_HANDLE;
    memory_ = VK_NULL_HANDLE;
}

namespace {

// Waits for all earlier commands and blocks all later ones, so it suits any pair of layouts at the
// cost of GPU overlap. Passing UNDEFINED as `from` lets the driver discard the contents.
void barrier(VkCommandBuffer cmd, VkImage image, VkImageSubresourceRange range, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2};
    barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.srcAccessMask = VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.dstStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
    dependency.imageMemoryBarrierCount = 1;
    dependency.pImageMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(cmd, &dependency);
}

}  // namespace

void transition(VkCommandBuffer cmd, const Image& image, VkImageLayout from, VkImageLayout to) {
    barrier(cmd, image.handle(), {image.aspect(), 0, image.desc().mip_levels, 0, image.desc().layers}, from, to);
}

void transition_raw(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                    VkImageLayout to) {
    barrier(cmd, image, {aspect, 0, 1, 0, 1}, from, to);
}

namespace {

// Moves one mip in all layers, since generate_mips needs neighbouring mips in different layouts at
// the same time.
void barrier_mip(VkCommandBuffer cmd, const Image& image, uint32_t mip, VkImageLayout from, VkImageLayout to) {
    barrier(cmd, image.handle(), {image.aspect(), mip, 1, 0, image.desc().layers}, from, to);
}

// Mip i from mip i-1, for every i; leaves every mip shader-readable. Mip 0 arrives in
// TRANSFER_DST, the others in TRANSFER_DST too.
void generate_mips(VkCommandBuffer cmd, const Image& image) {
    const ImageDesc& desc = image.desc();
    // At the top of each pass these are the size of mip - 1, the blit's source. A 5x2 image with 3
    // mips goes 5x2, 2x1, 1x1: halves round down, and a side stops at 1.
    int32_t width = int32_t(desc.width), height = int32_t(desc.height);
    for (uint32_t mip = 1; mip < desc.mip_levels; ++mip) {
        // The previous mip has just been written, by the upload or by the last blit, and becomes
        // the source of this one.
        barrier_mip(cmd, image, mip - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        const int32_t next_width = std::max(width / 2, 1), next_height = std::max(height / 2, 1);
        VkImageBlit blit{};
        blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip - 1, 0, desc.layers};
        // Offset 0 of both boxes stays at the origin from the zero initialisation, so the blit
        // covers the whole mip.
        blit.srcOffsets[1] = {width, height, 1};
        blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, mip, 0, desc.layers};
        blit.dstOffsets[1] = {next_width, next_height, 1};
        vkCmdBlitImage(cmd, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.handle(),
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        barrier_mip(cmd, image, mip - 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        width = next_width;
        height = next_height;
    }
    // The last mip is never a blit source, so it is still in TRANSFER_DST. With a single mip the
    // loop does not run and this barrier alone finishes mip 0. mip_levels must be at least 1, or
    // the subtraction wraps.
    barrier_mip(cmd, image, desc.mip_levels - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

}  // namespace

bool supports_linear_blit(const GpuContext& gpu, VkFormat format) {
    VkFormatProperties properties;
    vkGetPhysicalDeviceFormatProperties(gpu.physical_device(), format, &properties);
    // generate_mips reads from and writes to the same image with a linear filter, so all three
    // features are needed, and for optimal tiling because Image::create uses it.
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                        VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    return (properties.optimalTilingFeatures & needed) == needed;
}

// Counts the halvings of the longer side down to 1, plus the base. 300x200 goes 300, 150, 75, 37,
// 18, 9, 4, 2, 1, which is 9 mips.
uint32_t full_mip_count(uint32_t width, uint32_t height) {
    uint32_t count = 1;
    for (uint32_t side = std::max(width, height); side > 1; side /= 2) {
        ++count;
    }
    return count;
}

Status upload_image(GpuContext& gpu, Image& image, std::span<const std::byte> pixels) {
    const ImageDesc& desc = image.desc();
    // Starting with a VkDeviceSize keeps the whole product in 64 bits. A cube of 256x256 faces at
    // 4 bytes per pixel needs 256 * 256 * 6 * 4 = 1572864 bytes.
    const VkDeviceSize expected =
        VkDeviceSize{desc.width} * desc.height * std::max(desc.slices, 1u) * desc.layers * bytes_per_pixel(desc.format);
    if (pixels.size() != expected) {
        return Error{"image upload: " + std::to_string(pixels.size()) + " bytes given, " + std::to_string(expected) +
                     " expected"};
    }
    auto staging = Buffer::create(gpu, expected, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (!staging) {
        return Error{staging.error()};
    }
    staging->write(pixels);
    // The staging buffer is destroyed on return, so the copy has to be finished before this call
    // comes back.
    gpu.submit_and_wait([&](VkCommandBuffer cmd) {
        // The old contents may be dropped: mip 0 is overwritten in full and the others are made
        // from it.
        transition(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        // The zero row length and image height left here mean tightly packed rows, with the layers
        // one after another.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, desc.layers};
        region.imageExtent = {desc.width, desc.height, std::max(desc.slices, 1u)};
        vkCmdCopyBufferToImage(cmd, staging->handle(), image.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &region);
        generate_mips(cmd, image);
    });
    return {};
}

Result<std::vector<std::byte>> read_back_rgba8(GpuContext& gpu, const Image& image, VkImageLayout layout) {
    const ImageDesc& desc = image.desc();
    // A D32 depth format also has 4 bytes per pixel and would pass the size test, hence the
    // separate depth check.
    if (bytes_per_pixel(desc.format) != 4 || desc.depth) {
        return Error{"read back: only 4-byte colour formats"};
    }
    const VkDeviceSize size = VkDeviceSize{desc.width} * desc.height * 4;
    auto staging = Buffer::create(gpu, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    if (!staging) {
        return Error{staging.error()};
    }
    gpu.submit_and_wait([&](VkCommandBuffer cmd) {
        // The image needs TRANSFER_SRC usage, which the ImageDesc defaults do not include.
        // `layout` must be its real layout and not UNDEFINED, since the image is moved back to it
        // below.
        transition(cmd, image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {desc.width, desc.height, 1};
        vkCmdCopyImageToBuffer(cmd, image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->handle(), 1,
                               &region);
        transition(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout);
    });
    std::vector<std::byte> pixels(size);
    std::memcpy(pixels.data(), staging->mapped(), size);
    return pixels;
}

}  // namespace engine::render
