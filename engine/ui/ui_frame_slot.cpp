/*
 * Keeps the GPU data for drawing UI: one storage buffer each for quads and gradient stops, the
 * descriptor set naming both, and a cache of texture sets. init() must come first, since the other
 * steps use the device, allocator and layout it stores. upload() then packs all draw lists into
 * the two buffers, growing them as needed. Buffers and sets are rewritten in place, so the GPU
 * must have finished with this slot's earlier commands.
 */
#include "engine/ui/ui_frame_slot.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"

namespace engine::ui {

Status UiFrameSlot::init(render::GpuContext& gpu, render::DescriptorAllocator& descriptors,
                         VkDescriptorSetLayout frame_layout, VkDescriptorSetLayout texture_layout) {
    gpu_ = &gpu;
    descriptors_ = &descriptors;
    texture_layout_ = texture_layout;
    auto set = descriptors.allocate(frame_layout);
    if (!set) {
        return Error{set.error()};
    }
    // The set must exist before the buffers grow, because grow() writes it. The first call finds
    // no stop buffer and writes nothing; the second fills both bindings.
    frame_set_ = *set;
    if (Status s = grow(quads_, sizeof(UiQuad)); !s) {
        return s;
    }
    return grow(stops_, sizeof(UiGradientStop));
}

// Doubles the capacity until it fits: 10000 bytes turn 4096 into 16384. Old contents are not
// carried over, so growth must come before filling. If creation fails, the old buffer stays.
Status UiFrameSlot::grow(render::Buffer& buffer, size_t bytes) {
    if (buffer && buffer.size() >= bytes) {
        return {};
    }
    size_t capacity = buffer ? buffer.size() : 4096;
    while (capacity < bytes) {
        capacity *= 2;
    }
    auto made = render::Buffer::create(*gpu_, capacity, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
    if (!made) {
        return Error{"UI buffer not made: " + made.error()};
    }
    buffer = std::move(*made);
    // The set still names the replaced buffer until it is written again.
    write_frame_set();
    return {};
}

void UiFrameSlot::write_frame_set() {
    if (!quads_ || !stops_) {
        return;
    }
    const VkDescriptorBufferInfo infos[] = {{quads_.handle(), 0, VK_WHOLE_SIZE}, {stops_.handle(), 0, VK_WHOLE_SIZE}};
    VkWriteDescriptorSet writes[2]{};
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = frame_set_.set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        writes[i].pBufferInfo = &infos[i];
    }
    vkUpdateDescriptorSets(gpu_->device(), 2, writes, 0, nullptr);
}

Status UiFrameSlot::upload(std::span<const UiDrawList* const> lists) {
    size_t quad_count = 0;
    size_t stop_count = 0;
    for (const UiDrawList* list : lists) {
        quad_count += list->quads.size();
        stop_count += list->stops.size();
    }
    if (Status s = grow(quads_, std::max<size_t>(quad_count, 1) * sizeof(UiQuad)); !s) {
        return s;
    }
    if (Status s = grow(stops_, std::max<size_t>(stop_count, 1) * sizeof(UiGradientStop)); !s) {
        return s;
    }
    // Mapped only after both calls to grow(), which may replace the buffers.
    auto* quads = reinterpret_cast<UiQuad*>(quads_.mapped());
    auto* stops = reinterpret_cast<UiGradientStop*>(stops_.mapped());
    prepared.clear();
    uint32_t quad_base = 0;
    uint32_t stop_base = 0;
    for (const UiDrawList* list : lists) {
        // Records where the list's quads begin: lists of 3 and 2 quads start at 0 and 3.
        prepared.push_back({quad_base, {}});
        for (const UiQuad& quad : list->quads) {
            UiQuad& out = quads[quad_base++];
            out = quad;
            // Stop indices count from the start of their own list; after 5 earlier stops, index 2
            // becomes 7.
            if (out.gradient.y > 0.0f) {
                out.gradient.x += static_cast<float>(stop_base);  // stops follow earlier lists' stops
            }
        }
        // An empty list's data() may be null, which memcpy does not allow even for zero bytes.
        if (!list->stops.empty()) {
            std::memcpy(stops + stop_base, list->stops.data(), list->stops.size() * sizeof(UiGradientStop));
        }
        stop_base += static_cast<uint32_t>(list->stops.size());
    }
    return {};
}

// Reuses the cached set while the binding is equal and not stale; otherwise frees it and writes a
// new one. Returns VK_NULL_HANDLE when allocation fails and caches nothing, so the next call tries
// again.
VkDescriptorSet UiFrameSlot::texture_set(asset::AssetId id, const render::TextureBinding& binding) {
    auto found = texture_sets_.find(id);
    if (found != texture_sets_.end() && found->second.binding == binding && !found->second.stale) {
        return found->second.set.set;
    }
    if (found != texture_sets_.end()) {
        descriptors_->free(found->second.set);
        texture_sets_.erase(found);
    }
    auto set = descriptors_->allocate(texture_layout_);
    if (!set) {
        log::get("engine::ui")->warn("UI texture not bound: {}", set.error());
        return VK_NULL_HANDLE;
    }
    const VkDescriptorImageInfo image{binding.sampler, binding.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = set->set;
    write.dstBinding = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &image;
    vkUpdateDescriptorSets(gpu_->device(), 1, &write, 0, nullptr);
    texture_sets_[id] = {binding, *set, false};
    return set->set;
}

void UiFrameSlot::forget(asset::AssetId id) {
    if (auto found = texture_sets_.find(id); found != texture_sets_.end()) {
        // Comparing bindings is not enough, as Vulkan may give a new view the handle value of a
        // destroyed one. The set itself is freed when texture_set() next meets this id.
        found->second.stale = true;
    }
}

}  // namespace engine::ui
