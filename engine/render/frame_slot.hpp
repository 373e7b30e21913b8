#pragma once
// What one frame in flight owns: its command buffer and fence, its view uniforms, joint
// matrices and debug lines, the view descriptor set pointing at them, and the GPU objects it
// retired.

#include <cstdint>

#include "engine/render/gpu/descriptors.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/gpu/retire.hpp"

namespace engine::render {

struct FrameSlot {
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
    VkSemaphore acquired = VK_NULL_HANDLE;
    Buffer views;      // one aligned ViewUniform per view
    Buffer joints;     // mat4 per joint
    Buffer lines;      // gizmo vertices
    Buffer instances;  // one gpu_layout::Instance per draw of every view
    DescriptorAllocator::Allocation view_set;
    RetiredObjects retired;
    bool submitted = false;

    Status create(GpuContext& gpu, DescriptorAllocator& descriptors, VkDescriptorSetLayout view_layout,
                  VkDescriptorImageInfo shadow_maps);
    void destroy(GpuContext& gpu);
    // Grows the buffers to hold the frame (rewriting the view set when they change).
    Status reserve(GpuContext& gpu, VkDeviceSize view_bytes, VkDeviceSize joint_bytes, VkDeviceSize line_bytes,
                   VkDeviceSize instance_bytes);

private:
    VkDescriptorSetLayout layout_ = VK_NULL_HANDLE;
    VkDescriptorImageInfo shadow_maps_{};
    void write_set(GpuContext& gpu);
};

}  // namespace engine::render
