/*
 * Creates, grows and destroys the Vulkan objects and buffers that one frame in flight uses.
 * create() makes the command and synchronisation objects and the view set, then calls reserve() so
 * that the buffers exist and the set is filled from the start. Later reserve() calls replace
 * buffers that have become too small and rewrite the set, so they belong before the frame's data
 * is written and after the GPU has finished with this slot.
 */
#include "engine/render/frame_slot.hpp"

#include <string>

#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

namespace {

// Grows `buffer` to at least `bytes` (doubling); true when it was replaced.
Result<bool> grow(GpuContext& gpu, Buffer& buffer, VkDeviceSize bytes, VkBufferUsageFlags usage) {
    // Buffers are kept at their largest size so far and do not shrink.
    if (buffer && buffer.size() >= bytes) {
        return false;
    }
    // Starting at 4096, a request for 10000 bytes goes through 8192 to 16384. A request for zero
    // bytes still creates a buffer when there is none, so the descriptors have something to point
    // at.
    VkDeviceSize size = buffer ? buffer.size() : 4096;
    while (size < bytes) {
        size *= 2;
    }
    auto grown = Buffer::create(gpu, size, usage, true);
    if (!grown) {
        return Error{grown.error()};
    }
    // The old contents are not copied across.
    buffer = std::move(*grown);
    return true;
}

}  // namespace

Status FrameSlot::create(GpuContext& gpu, DescriptorAllocator& descriptors, VkDescriptorSetLayout view_layout,
                         VkDescriptorImageInfo shadow_maps) {
    layout_ = view_layout;
    // Kept because write_set fills every binding, including this one, each time a buffer is
    // replaced.
    shadow_maps_ = shadow_maps;
    VkCommandPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    pool_info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool_info.queueFamilyIndex = gpu.queue_family();
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    // Starts signalled so that a wait before the slot's first submission returns at once instead
    // of blocking forever.
    fence_info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkSemaphoreCreateInfo semaphore_info{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    if (vkCreateCommandPool(gpu.device(), &pool_info, nullptr, &pool) != VK_SUCCESS ||
        vkCreateFence(gpu.device(), &fence_info, nullptr, &fence) != VK_SUCCESS ||
        vkCreateSemaphore(gpu.device(), &semaphore_info, nullptr, &acquired) != VK_SUCCESS) {
        return Error{"frame synchronisation objects not made"};
    }
    alloc.commandPool = pool;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(gpu.device(), &alloc, &cmd) != VK_SUCCESS) {
        return Error{"frame command buffer not made"};
    }
    auto set = descriptors.allocate(view_layout);
    if (!set) {
        return Error{set.error()};
    }
    view_set = *set;
    // Small sizes are enough here: no buffer exists yet, so each one is created and write_set runs
    // for the first time.
    return reserve(gpu, sizeof(gpu_layout::ViewUniform), sizeof(glm::mat4), 64, sizeof(gpu_layout::Instance));
}

// The GPU must have finished with the slot, since Vulkan forbids destroying objects that are still
// in use. Null checks let this run after a create() that stopped partway. The command buffer needs
// no call of its own because destroying its pool frees it.
void FrameSlot::destroy(GpuContext& gpu) {
    retired.clear();
    views = Buffer{};
    joints = Buffer{};
    lines = Buffer{};
    instances = Buffer{};
    if (acquired != VK_NULL_HANDLE) {
        vkDestroySemaphore(gpu.device(), acquired, nullptr);
    }
    if (fence != VK_NULL_HANDLE) {
        vkDestroyFence(gpu.device(), fence, nullptr);
    }
    if (pool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(gpu.device(), pool, nullptr);
    }
}

Status FrameSlot::reserve(GpuContext& gpu, VkDeviceSize view_bytes, VkDeviceSize joint_bytes, VkDeviceSize line_bytes,
                          VkDeviceSize instance_bytes) {
    auto v = grow(gpu, views, view_bytes, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    auto j = grow(gpu, joints, joint_bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    auto l = grow(gpu, lines, line_bytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    auto i = grow(gpu, instances, instance_bytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    // `!*grown` tests the Result for an error, while `*v` below reads the bool inside it.
    for (const Result<bool>* grown : {&v, &j, &l, &i}) {
        if (!*grown) {
            return Error{grown->error()};
        }
    }
    // `lines` is left out because it is a vertex buffer and the view set does not refer to it.
    if (*v || *j || *i) {
        write_set(gpu);
    }
    return {};
}

void FrameSlot::write_set(GpuContext& gpu) {
    // The range covers a single ViewUniform, because the binding is dynamic: the offset given at
    // bind time selects which view's block is read. The other two buffers are visible whole.
    VkDescriptorBufferInfo view_info{views.handle(), 0, sizeof(gpu_layout::ViewUniform)};
    VkDescriptorBufferInfo joint_info{joints.handle(), 0, VK_WHOLE_SIZE};
    VkDescriptorBufferInfo instance_info{instances.handle(), 0, VK_WHOLE_SIZE};
    const VkWriteDescriptorSet writes[4] = {
        {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, view_set.set, 0, 0, 1,
         VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, nullptr, &view_info, nullptr},
        {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, view_set.set, 1, 0, 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
         nullptr, &joint_info, nullptr},
        {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, view_set.set, 2, 0, 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
         nullptr, &instance_info, nullptr},
        {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, view_set.set, 3, 0, 1,
         VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &shadow_maps_, nullptr, nullptr},
    };
    vkUpdateDescriptorSets(gpu.device(), 4, writes, 0, nullptr);
}

}  // namespace engine::render
