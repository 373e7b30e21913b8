#pragma once
// What one frame in flight of the UI renderer owns: the quads and gradient stops of the lists it
// drew (back to back in its own buffers), the descriptor set pointing at them, one texture set
// per image it drew, and the GPU copies retired while it was in flight. Only that frame's
// preparation touches them, once the GPU is done with the slot's previous frame.
#include <vulkan/vulkan.h>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>
#include "engine/base/result.hpp"
#include "engine/render/gpu/descriptors.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/gpu/retire.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/ui/draw_list.hpp"

namespace engine::ui {

class UiFrameSlot {
public:
    // A list as the slot holds it: where its quads start and the texture set of each batch.
    struct Prepared {
        uint32_t quad_base = 0;
        std::vector<VkDescriptorSet> batch_sets;  // null: not drawable
    };

    // Allocates the slot's frame set and first buffers; the allocator outlives the slot.
    Status init(render::GpuContext& gpu, render::DescriptorAllocator& descriptors, VkDescriptorSetLayout frame_layout,
                VkDescriptorSetLayout texture_layout);
    // Copies the quads and stops of `lists` into the slot's buffers (growing them), one list after
    // another, and starts `prepared` afresh with each list's quad base.
    Status upload(std::span<const UiDrawList* const> lists);
    // The slot's set sampling `binding` for image `id`: reused while the binding stays the same
    // and the image was not forgotten, else written anew.
    VkDescriptorSet texture_set(asset::AssetId id, const render::TextureBinding& binding);
    // The image's GPU copy changed: the slot rewrites its set for it before next using it.
    void forget(asset::AssetId id);

    VkDescriptorSet frame_set() const { return frame_set_.set; }

    std::vector<Prepared> prepared;
    render::RetiredObjects retired;

private:
    struct TextureSet {
        render::TextureBinding binding;
        render::DescriptorAllocator::Allocation set;
        bool stale = false;
    };
    Status grow(render::Buffer& buffer, size_t bytes);
    void write_frame_set();

    render::GpuContext* gpu_ = nullptr;
    render::DescriptorAllocator* descriptors_ = nullptr;
    VkDescriptorSetLayout texture_layout_ = VK_NULL_HANDLE;
    render::Buffer quads_;
    render::Buffer stops_;
    render::DescriptorAllocator::Allocation frame_set_;
    std::unordered_map<asset::AssetId, TextureSet> texture_sets_;
};

}  // namespace engine::ui
