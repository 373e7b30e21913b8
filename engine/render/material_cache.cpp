/*
 * Turns materials into descriptor sets that are ready to bind. A request from standard() or
 * custom() finds or makes a Record, resolves its textures to views and samplers, and passes
 * uniform bytes and bindings to update(), which writes the set of the current frame slot if
 * something changed. Standard records are keyed by asset and lightmap, so edited values land in
 * the same record; custom records are keyed by content, so edited values make a new one. Both
 * kinds stamp the frame on use, and sweep() relies on that stamp to retire idle records.
 */
#include "engine/render/material_cache.hpp"

#include <algorithm>
#include <cstring>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"

namespace engine::render {

namespace {

// A record last used in frame 100 is kept through frame 108 and retired by a sweep in frame 109.
constexpr uint64_t kUnusedFramesBeforeSweep = 8;

// Rounds up to a multiple of `alignment`: 260 with 256 gives 515 / 256 * 256 = 512. An alignment
// of 0 would divide by zero, so the value passes through.
VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Raw bytes of the contents serve as the map key, so a change in the shader, a uniform byte or a
// texture id leads to another record.
std::string custom_key(const CustomMaterial3d& material) {
    std::string key = material.shader;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(material.uniform.data()), material.uniform.size());
    for (const auto& texture : material.textures) {
        const asset::AssetId id = texture.id();
        key.append(reinterpret_cast<const char*>(&id), sizeof(id));
    }
    return key;
}

}  // namespace

// Owns one uniform buffer cut into a region per frame slot, plus a set for each. Sets go back
// through the raw `allocator` pointer on destruction, so the allocator must outlive every record,
// retired ones included.
struct MaterialCache::Record {
    struct Slot {
        DescriptorAllocator::Allocation set;
        std::vector<std::byte> uniform;
        // What the set was last written with, kept on the CPU for update() to compare against.
        Textures textures{};
        bool written = false;
    };
    DescriptorAllocator* allocator = nullptr;
    Buffer uniform;
    std::array<Slot, frames_in_flight> slots;
    uint64_t last_used = 0;

    ~Record() {
        for (Slot& slot : slots) {
            allocator->free(slot.set);
        }
    }
};

gpu_layout::MaterialUniform material_uniform(const asset::StandardMaterial& m) {
    gpu_layout::MaterialUniform u{};
    u.base_color = m.base_color;
    u.emissive = m.emissive;
    u.params0 = {m.metallic, m.perceptual_roughness, m.alpha_cutoff, m.normal_map_scale};
    u.params1 = {m.occlusion_strength, m.unlit ? 1.0f : 0.0f, m.double_sided ? 1.0f : 0.0f,
                 float(static_cast<int>(m.alpha_mode))};
    // std140 pads each matrix column to 16 bytes, hence a vec4 per column with an unused w.
    for (int c = 0; c < 3; ++c) {
        u.uv_transform[c] = glm::vec4(m.uv_transform[c], 0.0f);
    }
    u.params2 = {m.fog_enabled ? 1.0f : 0.0f, m.reflectance, m.lightmap_exposure, 0.0f};
    return u;
}

MaterialCache::MaterialCache(GpuContext& gpu, DescriptorAllocator& allocator, VkDescriptorSetLayout layout,
                             TextureCache& textures)
    : gpu_(&gpu), allocator_(&allocator), layout_(layout), textures_(&textures) {
    // Each slot's offset is a multiple of this size, so rounding it up keeps every offset valid
    // for a uniform descriptor. Standard materials use the same slots, so MaterialUniform has to
    // fit as well.
    slot_size_ = align_up(CustomMaterial3d::max_uniform_bytes, gpu.properties().limits.minUniformBufferOffsetAlignment);
}

// Records still in the maps are destroyed here directly, not through a retired list, so the GPU
// must have finished with their sets and buffers.
MaterialCache::~MaterialCache() = default;

std::shared_ptr<MaterialCache::Record> MaterialCache::make_record() {
    auto record = std::make_shared<Record>();
    record->allocator = allocator_;
    auto buffer = Buffer::create(*gpu_, slot_size_ * frames_in_flight, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
    if (!buffer) {
        log::get("engine::render")->warn("material uniform buffer not made: {}", buffer.error());
        return nullptr;
    }
    record->uniform = std::move(*buffer);
    for (auto& slot : record->slots) {
        auto set = allocator_->allocate(layout_);
        if (!set) {
            log::get("engine::render")->warn("material descriptor set not made: {}", set.error());
            // Dropping the half-built record lets its destructor return the sets already
            // allocated.
            return nullptr;
        }
        slot.set = *set;
    }
    return record;
}

// `slot_index` must be below frames_in_flight and belong to a frame the GPU has finished, because
// both the mapped bytes and the set are overwritten in place.
VkDescriptorSet MaterialCache::update(Record& record, std::span<const std::byte> uniform, const Textures& textures,
                                      uint32_t slot_index, uint64_t frame) {
    record.last_used = frame;
    Record::Slot& slot = record.slots[slot_index];
    // Sizes are compared first because std::equal reads as many bytes from the slot as the new
    // uniform has.
    const bool same_uniform =
        slot.uniform.size() == uniform.size() && std::equal(uniform.begin(), uniform.end(), slot.uniform.begin());
    // Texture bindings can change while the material does not, for example when a fallback gives
    // way to the uploaded image.
    if (slot.written && same_uniform && slot.textures == textures) {
        return slot.set.set;
    }
    const VkDeviceSize offset = slot_size_ * slot_index;
    record.uniform.write(uniform, offset);
    slot.uniform.assign(uniform.begin(), uniform.end());
    slot.textures = textures;
    VkDescriptorBufferInfo buffer{record.uniform.handle(), offset, slot_size_};
    // The writes point into `images` and `buffer`, so both must live until vkUpdateDescriptorSets
    // returns.
    std::array<VkDescriptorImageInfo, gpu_layout::material_texture_count> images;
    std::array<VkWriteDescriptorSet, gpu_layout::material_texture_count + 1> writes{};
    writes[0] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET, nullptr, slot.set.set, 0,      0, 1,
                 VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,      nullptr, &buffer,      nullptr};
    // Binding 0 is the uniform block, so texture i goes to binding i + 1.
    for (uint32_t i = 0; i < images.size(); ++i) {
        images[i] = {textures[i].sampler, textures[i].view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i + 1] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,    nullptr,    slot.set.set, i + 1,  0, 1,
                         VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &images[i], nullptr,      nullptr};
    }
    vkUpdateDescriptorSets(gpu_->device(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    slot.written = true;
    return slot.set.set;
}

TextureBinding MaterialCache::volume_binding(asset::AssetId volume, const asset::Assets<asset::Image>* images) {
    if (volume == 0) {
        return textures_->empty_volume();
    }
    return textures_->find(asset::Handle<asset::Image>::weak(volume), images, TextureShape::Volume)
        .value_or(textures_->empty_volume());
}

VkDescriptorSet MaterialCache::standard(asset::AssetId id, const asset::StandardMaterial& material, BakedLight baked,
                                        const asset::Assets<asset::Image>* images, uint32_t slot, uint64_t frame) {
    // The volume is left out of the key: a different volume rewrites the slot's set instead of
    // making another record.
    const StandardKey key{id, baked.lightmap};
    auto& record = standard_[key];
    // The lookup has already inserted a null entry. Erasing it on failure keeps sweep(), which
    // dereferences every record, from meeting a null, and lets the next call try again.
    if (!record && !(record = make_record())) {
        standard_.erase(key);
        return VK_NULL_HANDLE;
    }
    const gpu_layout::MaterialUniform uniform = material_uniform(material);
    // The order is the binding order, with the lightmap at index 5 and the volume at index 6.
    const Textures textures{
        textures_->resolve(material.base_color_texture, images, TextureFallback::White),
        textures_->resolve(material.emissive_texture, images, TextureFallback::White),
        textures_->resolve(material.metallic_roughness_texture, images, TextureFallback::White),
        textures_->resolve(material.normal_map_texture, images, TextureFallback::FlatNormal),
        textures_->resolve(material.occlusion_texture, images, TextureFallback::White),
        textures_->resolve(asset::Handle<asset::Image>::weak(baked.lightmap), images, TextureFallback::White),
        volume_binding(baked.volume, images),
    };
    return update(*record, std::as_bytes(std::span(&uniform, 1)), textures, slot, frame);
}

VkDescriptorSet MaterialCache::custom(const CustomMaterial3d& material, const asset::Assets<asset::Image>* images,
                                      uint32_t slot, uint64_t frame) {
    auto& record = custom_[custom_key(material)];
    if (!record && !(record = make_record())) {
        custom_.erase(custom_key(material));
        return VK_NULL_HANDLE;
    }
    Textures textures;
    // Fills the six flat slots; those beyond the material's own textures resolve an empty handle,
    // and textures past the sixth are ignored.
    for (size_t i = 0; i < gpu_layout::volume_texture; ++i) {
        const asset::Handle<asset::Image> none;
        textures[i] = textures_->resolve(i < material.textures.size() ? material.textures[i] : none, images,
                                         TextureFallback::White);
    }
    // Custom materials get the black volume, never a baked one.
    textures[gpu_layout::volume_texture] = textures_->empty_volume();
    // Bytes past the maximum are cut off, as they would run into the next frame slot's region.
    const size_t size = std::min(material.uniform.size(), CustomMaterial3d::max_uniform_bytes);
    return update(*record, std::span(material.uniform.data(), size), textures, slot, frame);
}

void MaterialCache::sweep(uint64_t frame, RetiredObjects& retired) {
    auto sweep_map = [&](auto& map) {
        for (auto it = map.begin(); it != map.end();) {
            if (it->second->last_used + kUnusedFramesBeforeSweep < frame) {
                // The record is handed over rather than destroyed, since frames in flight may
                // still read its sets and buffer.
                retired.push_back(std::move(it->second));
                it = map.erase(it);
            } else {
                ++it;
            }
        }
    };
    sweep_map(standard_);
    sweep_map(custom_);
}

}  // namespace engine::render
