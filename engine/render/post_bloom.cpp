// Bloom: the picture's light above the threshold, filtered down a chain of ever smaller images
// and back up, each level blended in by a weight that shapes the glow.

#include <algorithm>
#include <cmath>

#include "engine/base/log.hpp"
#include "engine/render/post_chain.hpp"

namespace engine::render {

namespace {

// Longest bloom chain; the smallest level is never under this many pixels across.
constexpr size_t max_bloom_levels = 8;
constexpr uint32_t min_bloom_level_size = 4;

// The sizes of the chain for a viewport: the first level at most half the viewport and at most
// `max_dimension` along its longer side, then halving.
std::vector<glm::uvec2> bloom_sizes(glm::uvec2 viewport, uint32_t max_dimension) {
    const float longer = float(std::max(viewport.x, viewport.y));
    const float ratio = std::min(0.5f, float(max_dimension) / longer);
    glm::uvec2 size = glm::max(glm::uvec2(glm::vec2(viewport) * ratio), glm::uvec2(1));
    std::vector<glm::uvec2> sizes{size};
    while (sizes.size() < max_bloom_levels && std::min(size.x, size.y) / 2 >= min_bloom_level_size) {
        size /= 2u;
        sizes.push_back(size);
    }
    return sizes;
}

// How much of level `level` (0 the largest) of `count` goes into the level above it: the
// intensity plus the low-frequency boost, cut above the high-pass frequency.
float level_weight(const Bloom& bloom, size_t level, size_t count) {
    const float x = count > 1 ? float(level) / float(count - 1) : 0.0f;
    float boost =
        bloom.low_frequency_boost * (1.0f - std::pow(1.0f - x, 1.0f / (1.0f - bloom.low_frequency_boost_curvature)));
    if (bloom.composite_mode == Bloom::Composite::EnergyConserving) {
        boost *= 1.0f - bloom.intensity;
    }
    const float high_pass = 1.0f - std::clamp((x - bloom.high_pass_frequency) / bloom.high_pass_frequency, 0.0f, 1.0f);
    const float weight = (bloom.intensity + boost) * high_pass;
    return bloom.composite_mode == Bloom::Composite::EnergyConserving ? std::min(weight, 1.0f) : weight;
}

PassParams level_params(glm::uvec2 input_size, const Bloom& bloom) {
    PassParams p{};
    p[2] = p[3] = 1.0f;  // the whole input
    p[4] = 1.0f / float(input_size.x);
    p[5] = 1.0f / float(input_size.y);
    p[6] = float(input_size.x);
    p[7] = float(input_size.y);
    p[12] = bloom.scale.x;
    p[13] = bloom.scale.y;
    return p;
}

VkRect2D whole(const TrackedImage& image) { return {{0, 0}, {image.size().x, image.size().y}}; }

}  // namespace

TrackedImage* PostChain::bloom(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture,
                               CameraPost& camera) {
    if (!view.post.bloom) {
        return nullptr;
    }
    const Bloom& settings = *view.post.bloom;
    const std::vector<glm::uvec2> sizes = bloom_sizes(view.viewport.size, settings.max_mip_dimension);
    camera.bloom_down.resize(sizes.size());
    camera.bloom_up.resize(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        Status s = ensure_view_image(camera.bloom_down[i], sizes[i], PostTarget::format);
        if (s) {
            s = ensure_view_image(camera.bloom_up[i], sizes[i], PostTarget::format);
        }
        if (!s) {
            log::get("engine::render")->warn("bloom skipped: {}", s.error());
            return nullptr;
        }
    }
    PassParams first = view_params(view, picture.size());
    first[8] = 1.0f;
    first[9] = settings.threshold;
    first[10] = settings.threshold * settings.threshold_softness;
    first[12] = settings.scale.x;
    first[13] = settings.scale.y;
    picture.current().use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    run(cmd, shaders_[BloomDown], camera.bloom_down[0], whole(camera.bloom_down[0]), {{picture.current().image.view()}},
        first);
    for (size_t i = 1; i < sizes.size(); ++i) {
        TrackedImage& larger = camera.bloom_down[i - 1];
        larger.use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        run(cmd, shaders_[BloomDown], camera.bloom_down[i], whole(camera.bloom_down[i]), {{larger.image.view()}},
            level_params(larger.size(), settings));
    }
    camera.bloom_down.back().use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    TrackedImage* smaller = &camera.bloom_down.back();
    for (size_t i = sizes.size() - 1; i-- > 0;) {
        PassParams p = level_params(smaller->size(), settings);
        const float weight = level_weight(settings, i + 1, sizes.size());
        p[8] = weight;
        p[9] = settings.composite_mode == Bloom::Composite::EnergyConserving ? 1.0f - weight : 1.0f;
        run(cmd, shaders_[BloomUp], camera.bloom_up[i], whole(camera.bloom_up[i]),
            {{smaller->image.view()}, {camera.bloom_down[i].image.view()}}, p);
        smaller = &camera.bloom_up[i];
        smaller->use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    return smaller;
}

}  // namespace engine::render
