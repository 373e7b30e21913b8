#pragma once
// Images on the GPU for sampling, their samplers, and the stand-ins used while an image is
// missing: white for colour-like slots, a flat normal for normal maps.

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/retire.hpp"

namespace engine::render {

struct TextureBinding {
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;

    bool operator==(const TextureBinding&) const = default;
};

enum class TextureFallback { White, FlatNormal };

class TextureCache {
public:
    static Result<std::unique_ptr<TextureCache>> create(GpuContext& gpu);
    ~TextureCache();

    // What to bind for `image`: its GPU copy (uploaded on first use), a render target drawn
    // this frame, or the fallback while it is missing or unusable.
    TextureBinding resolve(const asset::Handle<asset::Image>& image, const asset::Assets<asset::Image>* images,
                           TextureFallback fallback);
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
    std::shared_ptr<Entry> upload(asset::AssetId id, const asset::Image& image);

    GpuContext* gpu_;
    Image white_;
    Image flat_normal_;
    VkSampler default_sampler_ = VK_NULL_HANDLE;
    std::vector<std::pair<asset::SamplerDescriptor, VkSampler>> samplers_;
    std::unordered_map<asset::AssetId, std::shared_ptr<Entry>> textures_;
    std::unordered_map<asset::AssetId, bool> failed_;
    std::unordered_map<asset::AssetId, VkImageView> render_targets_;
};

// The Vulkan format an image asset is stored in; UNDEFINED when it has no sampleable one.
VkFormat vk_format(const asset::Image& image);

}  // namespace engine::render
