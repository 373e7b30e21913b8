#pragma once
// Descriptor set layouts shared by every mesh pipeline, and a pool that grows as sets are needed.
//   set 0 (per view):     0 view uniform (dynamic offset), 1 joint matrices, 2 instances (storage),
//                         3 shadow maps
//   set 1 (per material): 0 material uniform, 1..5 textures
// Part of the GPU layer (see context.hpp): for engine modules that draw, not for the game.

#include <vector>

#include <vulkan/vulkan.h>

#include "engine/base/result.hpp"

namespace engine::render {

class GpuContext;

struct MeshLayouts {
    VkDescriptorSetLayout view = VK_NULL_HANDLE;
    VkDescriptorSetLayout material = VK_NULL_HANDLE;
    VkPipelineLayout pipeline = VK_NULL_HANDLE;

    static Result<MeshLayouts> create(VkDevice device);
    void destroy(VkDevice device);
};

// Hands out descriptor sets from pools of fixed size, adding a pool when one runs dry. Sets
// can be freed one by one.
class DescriptorAllocator {
public:
    explicit DescriptorAllocator(VkDevice device) : device_(device) {}
    ~DescriptorAllocator();
    DescriptorAllocator(const DescriptorAllocator&) = delete;
    DescriptorAllocator& operator=(const DescriptorAllocator&) = delete;

    struct Allocation {
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkDescriptorPool pool = VK_NULL_HANDLE;
    };
    Result<Allocation> allocate(VkDescriptorSetLayout layout);
    void free(const Allocation& allocation);

private:
    Result<VkDescriptorPool> add_pool();

    VkDevice device_;
    std::vector<VkDescriptorPool> pools_;
};

}  // namespace engine::render
