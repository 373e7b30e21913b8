#pragma once
// Material descriptor sets (set 1). Each material keeps one uniform slot and one set per frame in
// flight; a frame rewrites only its own slot, and only when the material's values or textures
// differ from what that slot holds, so hundreds of materials can change per frame cheaply and
// nothing the GPU is still reading is touched. Baked light rides along: a standard material has
// one set per lightmap image it is drawn with (draws sorted by material and lightmap still
// batch), and every set carries the frame's irradiance volume.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/material.hpp"
#include "engine/render/draw_components.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/descriptors.hpp"
#include "engine/render/gpu/retire.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

// The baked light a standard material is drawn with: the draw's lightmap image and the frame's
// irradiance volume (0: none).
struct BakedLight {
    asset::AssetId lightmap = 0;
    asset::AssetId volume = 0;
};

class MaterialCache {
public:
    MaterialCache(GpuContext& gpu, DescriptorAllocator& allocator, VkDescriptorSetLayout layout,
                  TextureCache& textures);
    ~MaterialCache();

    // The set of a standard material with `baked` light for frame slot `slot`; null when it cannot
    // be made.
    VkDescriptorSet standard(asset::AssetId id, const asset::StandardMaterial& material, BakedLight baked,
                             const asset::Assets<asset::Image>* images, uint32_t slot, uint64_t frame);
    // The set of a custom material (materials with equal contents share one).
    VkDescriptorSet custom(const CustomMaterial3d& material, const asset::Assets<asset::Image>* images, uint32_t slot,
                           uint64_t frame);
    // Retires materials no frame has used for a while.
    void sweep(uint64_t frame, RetiredObjects& retired);
    size_t size() const { return standard_.size() + custom_.size(); }

    struct Record;

private:
    using Textures = std::array<TextureBinding, gpu_layout::material_texture_count>;
    std::shared_ptr<Record> make_record();
    VkDescriptorSet update(Record& record, std::span<const std::byte> uniform, const Textures& textures, uint32_t slot,
                           uint64_t frame);

    GpuContext* gpu_;
    DescriptorAllocator* allocator_;
    VkDescriptorSetLayout layout_;
    TextureCache* textures_;
    VkDeviceSize slot_size_;
    struct StandardKey {
        asset::AssetId material = 0;
        asset::AssetId lightmap = 0;
        bool operator==(const StandardKey&) const = default;
    };
    struct StandardKeyHash {
        size_t operator()(const StandardKey& key) const {
            return std::hash<uint64_t>{}(key.material * 0x9E3779B97F4A7C15ull ^ key.lightmap);
        }
    };
    TextureBinding volume_binding(asset::AssetId volume, const asset::Assets<asset::Image>* images);

    std::unordered_map<StandardKey, std::shared_ptr<Record>, StandardKeyHash> standard_;
    std::unordered_map<std::string, std::shared_ptr<Record>> custom_;
};

// The uniform block of a standard material.
gpu_layout::MaterialUniform material_uniform(const asset::StandardMaterial& material);

}  // namespace engine::render
