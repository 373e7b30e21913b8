/*
 * Builds the two set layouts and the pipeline layout that mesh drawing shares, and allocates
 * descriptor sets from a growing list of pools. MeshLayouts is a plain bundle of handles whose
 * owner calls destroy, whereas DescriptorAllocator destroys its pools itself. The pool sizes
 * follow the bindings declared in MeshLayouts::create, so a change to those bindings has to be
 * carried over to add_pool.
 */
#include "engine/render/gpu/descriptors.hpp"

#include <string>

#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

namespace {

Result<VkDescriptorSetLayout> make_layout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings) {
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorSetLayout(device, &info, nullptr, &layout); r != VK_SUCCESS) {
        return vk_error("vkCreateDescriptorSetLayout", r);
    }
    return layout;
}

constexpr uint32_t kSetsPerPool = 256;

}  // namespace

// Each failure path destroys the layouts made so far, so the caller receives either a complete set
// or an error with nothing to release.
Result<MeshLayouts> MeshLayouts::create(VkDevice device) {
    constexpr VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    MeshLayouts layouts;
    // The uniform is dynamic so that one descriptor set can serve several views, with the offset
    // given at bind time.
    auto view =
        make_layout(device, {{0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, both, nullptr},
                             {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
                             {2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
                             {3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
    if (!view) {
        return Error{view.error()};
    }
    layouts.view = *view;
    std::vector<VkDescriptorSetLayoutBinding> material{
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    // Starts at 1 because binding 0 holds the material uniform; the loop therefore includes
    // material_texture_count itself.
    for (uint32_t i = 1; i <= gpu_layout::material_texture_count; ++i) {
        material.push_back({i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
    }
    auto material_layout = make_layout(device, material);
    if (!material_layout) {
        layouts.destroy(device);
        return Error{material_layout.error()};
    }
    layouts.material = *material_layout;
    // Array position is the set number in the shaders: view is set 0 and material is set 1.
    const VkDescriptorSetLayout sets[2] = {layouts.view, layouts.material};
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = 2;
    info.pSetLayouts = sets;
    if (VkResult r = vkCreatePipelineLayout(device, &info, nullptr, &layouts.pipeline); r != VK_SUCCESS) {
        layouts.destroy(device);
        return vk_error("vkCreatePipelineLayout", r);
    }
    return layouts;
}

// Skips null handles and clears the struct at the end, so it works on a half-built bundle and a
// second call does nothing.
void MeshLayouts::destroy(VkDevice device) {
    if (pipeline != VK_NULL_HANDLE) {
        vkDestroyPipelineLayout(device, pipeline, nullptr);
    }
    if (material != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, material, nullptr);
    }
    if (view != VK_NULL_HANDLE) {
        vkDestroyDescriptorSetLayout(device, view, nullptr);
    }
    *this = MeshLayouts{};
}

// Destroying a pool also frees its sets, so none may still be in use by the GPU, and the device
// must still exist.
DescriptorAllocator::~DescriptorAllocator() {
    for (VkDescriptorPool pool : pools_) {
        vkDestroyDescriptorPool(device_, pool, nullptr);
    }
}

Result<VkDescriptorPool> DescriptorAllocator::add_pool() {
    // Sized so that a pool can fill up with sets of either mesh layout: 256 view sets need 512
    // storage buffers, as each has two.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, kSetsPerPool},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kSetsPerPool},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, kSetsPerPool * 2},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kSetsPerPool * gpu_layout::material_texture_count},
    };
    VkDescriptorPoolCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Without this flag, Vulkan does not allow the single-set vkFreeDescriptorSets call in free().
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = kSetsPerPool;
    info.poolSizeCount = 4;
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorPool(device_, &info, nullptr, &pool); r != VK_SUCCESS) {
        return vk_error("vkCreateDescriptorPool", r);
    }
    pools_.push_back(pool);
    return pool;
}

Result<DescriptorAllocator::Allocation> DescriptorAllocator::allocate(VkDescriptorSetLayout layout) {
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    // Newest pool first: older ones are usually full.
    for (auto it = pools_.rbegin(); it != pools_.rend(); ++it) {
        info.descriptorPool = *it;
        VkDescriptorSet set = VK_NULL_HANDLE;
        // A failure here just moves on to the next pool. Older pools are worth trying because
        // freed sets may have made room in them.
        if (vkAllocateDescriptorSets(device_, &info, &set) == VK_SUCCESS) {
            return Allocation{set, *it};
        }
    }
    auto pool = add_pool();
    if (!pool) {
        return Error{pool.error()};
    }
    info.descriptorPool = *pool;
    VkDescriptorSet set = VK_NULL_HANDLE;
    // A failure in a brand-new pool cannot be blamed on earlier sets, so it is reported. The pool
    // stays in the list for later calls.
    if (VkResult r = vkAllocateDescriptorSets(device_, &info, &set); r != VK_SUCCESS) {
        return vk_error("vkAllocateDescriptorSets", r);
    }
    return Allocation{set, *pool};
}

// Vulkan needs the pool the set came from, which is why Allocation carries both. The caller's copy
// keeps its handles, so it must not be freed twice, nor while the GPU still uses the set.
void DescriptorAllocator::free(const Allocation& allocation) {
    if (allocation.set != VK_NULL_HANDLE) {
        vkFreeDescriptorSets(device_, allocation.pool, 1, &allocation.set);
    }
}

}  // namespace engine::render
