#pragma once
// Images on the GPU for sampling, their samplers, and the stand-ins used while an image is
// missing: white for colour-like slots, a flat normal for normal maps, a black volume for
// irradiance-volume slots. Flat pictures, cubes (also a flat strip of six stacked faces) and
// volumes are kept apart: one asset can be uploaded in each shape a slot asks for.
// Part of the GPU layer (see context.hpp): for engine modules that draw, not for the game.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/gpu/retire.hpp"

namespace engine::render {

struct TextureBinding {
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;

    bool operator==(const TextureBinding&) const = default;
};

enum class TextureFallback { White, FlatNormal };

// What a shader slot samples: sampler2D, samplerCube or sampler3D.
enum class TextureShape : uint8_t { Flat, Cube, Volume };

class TextureCache {
public:
    static Result<std::unique_ptr<TextureCache>> create(GpuContext& gpu);
    ~TextureCache();

    // What to bind for `image` in a flat slot: its GPU copy (uploaded on first use), a render
    // target drawn this frame, or the fallback while it is missing or unusable.
    TextureBinding resolve(const asset::Handle<asset::Image>& image, const asset::Assets<asset::Image>* images,
                           TextureFallback fallback);
    // The GPU copy of `image` in `shape`; none while it is missing, and for good once it was
    // refused (with one warning naming the reason).
    std::optional<TextureBinding> find(const asset::Handle<asset::Image>& image,
                                       const asset::Assets<asset::Image>* images, TextureShape shape);
    // A 1x1x1 black volume for sampler3D slots with nothing to show.
    TextureBinding empty_volume() const { return {empty_volume_.view(), default_sampler_}; }
    // Images that cameras draw into are sampled from their render target instead of an upload.
    void set_render_target(asset::AssetId id, VkImageView view) { render_targets_[id] = view; }
    void clear_render_target(asset::AssetId id) { render_targets_.erase(id); }
    void invalidate(asset::AssetId id, RetiredObjects& retired);
    VkSampler sampler_for(const std::optional<asset::SamplerDescriptor>& descriptor);
    VkSampler default_sampler() const { return default_sampler_; }

private:
    explicit TextureCache(GpuContext& gpu) : gpu_(&gpu) {}
    struct Entry {
        Image image;
        VkSampler sampler = VK_NULL_HANDLE;
    };
    struct Key {
        asset::AssetId id = 0;
        TextureShape shape = TextureShape::Flat;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const { return std::hash<uint64_t>{}(key.id * 3 + uint64_t(key.shape)); }
    };
    std::shared_ptr<Entry> upload(Key key, const asset::Image& image);

    GpuContext* gpu_;
    Image white_;
    Image flat_normal_;
    Image empty_volume_;
    VkSampler default_sampler_ = VK_NULL_HANDLE;
    std::vector<std::pair<asset::SamplerDescriptor, VkSampler>> samplers_;
    std::unordered_map<Key, std::shared_ptr<Entry>, KeyHash> textures_;
    std::unordered_map<Key, bool, KeyHash> failed_;
    std::unordered_map<asset::AssetId, VkImageView> render_targets_;
};

// The Vulkan format an image asset is stored in; UNDEFINED when it has no sampleable one.
VkFormat vk_format(const asset::Image& image);

// How `image` is laid out on the GPU to be sampled in `shape` (size, layers, slices, cube flag;
// mips are the caller's choice), or why it cannot be: a wrong dimension, a zero or
// larger-than-`limits` size, or bytes that do not match. A flat strip of six square faces
// stacked top to bottom is a cube.
Result<ImageDesc> sampled_image_desc(const asset::Image& image, TextureShape shape,
                                     const VkPhysicalDeviceLimits& limits);

}  // namespace engine::render
