// The end of a view's chain: the resolve to display values (lens distortion, chromatic
// aberration, bloom composite, colour grading, tone mapping), then FXAA or SMAA, into the target.

#include "engine/render/post_chain.hpp"

#include "engine/base/log.hpp"

namespace engine::render {

namespace {

// FXAA's edge thresholds for each sensitivity, Low to Extreme: contrast relative to the
// brightest neighbour, and the absolute floor below which dark edges are left alone.
constexpr float fxaa_edge_threshold[] = {0.25f, 0.166f, 0.125f, 0.063f, 0.031f};
// Indexed separately from the table above, so a view may combine 0.031 there with 0.0833 here.
constexpr float fxaa_edge_threshold_min[] = {0.0833f, 0.0625f, 0.0312f, 0.0156f, 0.0078f};
// SMAA's edge threshold and search distance (pixels) for each preset, Low to Ultra.
constexpr float smaa_threshold[] = {0.15f, 0.1f, 0.1f, 0.05f};
// Both tables share one preset index. Presets 1 and 2 have the same threshold, 0.1, and differ
// only in searching 8 or 16 pixels.
constexpr float smaa_search_steps[] = {4.0f, 8.0f, 16.0f, 32.0f};

// Fills one whole vec4: index 8 covers p[32] to p[35]. A section's lift does not fit and is stored
// separately by the caller.
void put_section(PassParams& p, int vec4_index, const ColorGradingSection& s) {
    p[vec4_index * 4 + 0] = s.saturation;
    p[vec4_index * 4 + 1] = s.contrast;
    p[vec4_index * 4 + 2] = s.gamma;
    p[vec4_index * 4 + 3] = s.gain;
}

// Feature bits of the resolve shader (see post_resolve.frag).
constexpr uint32_t BloomFeature = 1, EnergyConserving = 2, Distortion = 4, Aberration = 8, RampImage = 16, Grading = 32,
                   ToneMapping = 64, WhiteBalance = 128, Hue = 256, Sections = 512, Occlusion = 1024,
                   DisplayPicture = 2048;

// Fills the resolve's parameters for `view`; returns the features it needs.
uint32_t put_effects(PassParams& p, const ExtractedView& view, bool bloom, bool ramp_image) {
    // p[0] to p[7] already hold the values from view_params and must not be overwritten here. Tone
    // mapping with energy-conserving bloom, for example, returns 64 + 1 + 2 = 67.
    const PostView& post = view.post;
    uint32_t features = view.tonemap ? ToneMapping : 0u;
    // `bloom` may be true only when post.bloom is set, as it is dereferenced without a check.
    if (bloom) {
        features |= BloomFeature;
        features |= post.bloom->composite_mode == Bloom::Composite::EnergyConserving ? EnergyConserving : 0u;
        p[9] = post.bloom->intensity;
    }
    if (const auto& d = post.lens_distortion) {
        features |= Distortion;
        p[12] = d->intensity;
        p[13] = d->scale;
        p[14] = d->edge_curvature;
        // p[15] is left unused so that the multiplier and centre together fill the next vec4.
        p[16] = d->multiplier.x;
        p[17] = d->multiplier.y;
        p[18] = d->center.x;
        p[19] = d->center.y;
    }
    if (const auto& c = post.chromatic_aberration) {
        features |= Aberration | (ramp_image ? RampImage : 0u);
        p[20] = c->intensity;
        p[21] = float(c->max_samples);
    }
    // Defaults stand in when the view has no grading, so the slots below are written either way,
    // while the Grading bits stay off.
    const ColorGrading grading = post.color_grading.value_or(ColorGrading{});
    if (post.color_grading) {
        const auto neutral = [](const ColorGradingSection& s) { return s == ColorGradingSection{}; };
        features |= Grading;
        features |= grading.global.temperature != 0.0f || grading.global.tint != 0.0f ? WhiteBalance : 0u;
        features |= grading.global.hue != 0.0f ? Hue : 0u;
        // The Sections bit is set as soon as one of the three ranges differs from a default
        // section.
        const bool sections = !neutral(grading.shadows) || !neutral(grading.midtones) || !neutral(grading.highlights);
        features |= sections ? Sections : 0u;
    }
    p[24] = grading.global.exposure;
    p[25] = grading.global.temperature;
    p[26] = grading.global.tint;
    p[27] = grading.global.hue;
    p[28] = grading.global.post_saturation;
    p[29] = grading.global.midtones_range.x;
    p[30] = grading.global.midtones_range.y;
    put_section(p, 8, grading.shadows);
    put_section(p, 9, grading.midtones);
    put_section(p, 10, grading.highlights);
    // The three lifts share the vec4 that follows the sections, which end at p[43].
    p[44] = grading.shadows.lift;
    p[45] = grading.midtones.lift;
    p[46] = grading.highlights.lift;
    return features;
}

}  // namespace

void PostChain::finish(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, CameraPost& camera,
                       TrackedImage* bloom_image, TrackedImage* occlusion, ViewTarget& out,
                       const TextureBinding& ramp) {
    const VkRect2D area{{int32_t(view.viewport.position.x), int32_t(view.viewport.position.y)},
                        {view.viewport.size.x, view.viewport.size.y}};
    // A view that starts from an opaque clear covers its whole viewport: nothing to blend over.
    const bool opaque = view.clear && view.clear->a >= 1.0f;
    // The last field turns on blending, so a view without an opaque clear keeps what the target
    // already shows beneath its transparent parts.
    const PassOutput to_target{out.color_view(), out.format(), area, !opaque};
    const bool fxaa = view.post.fxaa.has_value();
    // FXAA wins when a view asks for both.
    const bool smaa_on = !fxaa && view.post.smaa.has_value();
    // Needs the effect, a named image and a bound view of it. If one is absent, the shader is not
    // told to read the ramp.
    const bool ramp_image = view.post.chromatic_aberration && !view.post.chromatic_aberration->color_lut.is_none() &&
                            ramp.view != VK_NULL_HANDLE;
    PassParams p = view_params(view, picture.size());
    const uint32_t features = put_effects(p, view, bloom_image != nullptr, ramp_image) | (occlusion ? Occlusion : 0u);
    picture.current().use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Without distortion or aberration every pixel reads its own: no filtering needed.
    const bool moves_pixels = view.post.lens_distortion || view.post.chromatic_aberration;
    const PassInput color{picture.current().image.view(), !moves_pixels};
    // Input slots have fixed positions, so an unused one is filled with the picture to keep each
    // binding valid. The feature bits tell the shader which slots hold real data.
    const PassInput ramp_input = ramp_image ? PassInput{ramp.view, false, ramp.sampler} : color;
    const PassInput bloom_input = bloom_image ? PassInput{bloom_image->image.view()} : color;
    const PassInput occlusion_input = occlusion ? PassInput{occlusion->image.view()} : color;
    const PassInput inputs[] = {color, ramp_input, bloom_input, occlusion_input};
    // Anti-aliasing works on display values: resolve into the display picture first.
    TrackedImage* display_image = fxaa || smaa_on ? picture.display(*gpu_) : nullptr;
    if ((fxaa || smaa_on) && display_image == nullptr) {
        log::get("engine::render")->warn("anti-aliasing skipped: no display picture");
    }
    // Without anti-aliasing, or when its picture could not be made, the resolve writes straight to
    // the target.
    if (display_image == nullptr) {
        out.attach(cmd);
        passes_->draw(cmd, shaders_[Resolve], to_target, inputs, p, features);
        return;
    }
    TrackedImage& display = *display_image;
    // Drawn without blending. Any blending over the target waits for the anti-aliasing pass that
    // reads this image.
    if (!run(cmd, shaders_[Resolve], display, area, inputs, p, features | DisplayPicture)) {
        return;
    }
    display.use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    if (fxaa) {
        PassParams a = view_params(view, picture.size());
        // An index past the end is clamped to the last entry, 4. The two thresholds are chosen
        // independently.
        a[8] = fxaa_edge_threshold[std::min<size_t>(size_t(view.post.fxaa->edge_threshold), 4)];
        a[9] = fxaa_edge_threshold_min[std::min<size_t>(size_t(view.post.fxaa->edge_threshold_min), 4)];
        out.attach(cmd);
        const PassInput inputs[] = {{display.image.view()}};
        passes_->draw(cmd, shaders_[FxaaPass], to_target, inputs, a);
        return;
    }
    out.attach(cmd);
    smaa(cmd, view, display, picture.size(), camera, to_target);
}

// Works in three passes: edges are found in `display`, blend weights are computed from the edges,
// and the weights then mix neighbouring pixels of `display` into `output`.
void PostChain::smaa(VkCommandBuffer cmd, const ExtractedView& view, TrackedImage& display, glm::uvec2 picture_size,
                     CameraPost& camera, const PassOutput& output) {
    const glm::uvec2 size = view.viewport.size;
    // These images belong to the camera and are reused until the viewport's size changes.
    Status s = ensure_view_image(camera.smaa_edges, size, VK_FORMAT_R8G8B8A8_UNORM);
    if (s) {
        s = ensure_view_image(camera.smaa_weights, size, VK_FORMAT_R8G8B8A8_UNORM);
    }
    if (!s) {
        log::get("engine::render")->warn("SMAA skipped: {}", s.error());
        return;
    }
    const size_t preset = std::min<size_t>(size_t(view.post.smaa->preset), 3);
    // The edge and weight images are only as large as the viewport, so they are drawn from (0, 0),
    // whereas `display` and `output` use the viewport's place in the target.
    const VkRect2D whole{{0, 0}, {size.x, size.y}};
    PassParams p = view_params(view, picture_size);
    p[8] = smaa_threshold[preset];
    run(cmd, shaders_[SmaaEdges], camera.smaa_edges, whole, {{display.image.view()}}, p);
    // The next pass samples the edges, so their writes must finish and the layout change first.
    // The weights need the same step before the blend.
    camera.smaa_edges.use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Reuses slot 8 with a new meaning: preset 2 puts 0.1 there for the edge pass and 16 for the
    // weight pass.
    p[8] = smaa_search_steps[preset];
    run(cmd, shaders_[SmaaWeights], camera.smaa_weights, whole, {{camera.smaa_edges.image.view(), true}}, p);
    camera.smaa_weights.use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const PassInput inputs[] = {{display.image.view()}, {camera.smaa_weights.image.view(), true}};
    passes_->draw(cmd, shaders_[SmaaBlend], output, inputs, p);
}

}  // namespace engine::render
