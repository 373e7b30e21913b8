/*
 * Gathers the post effects found on a camera entity into one PostView, bringing their numbers into
 * fixed ranges on the way. Corrections apply to copies, so the components keep what the user set;
 * the exception is the temporal anti-aliasing reset flag, which is written back. Float values pass
 * through finite_or before std::max or std::clamp, because NaN compares false with everything and
 * would come out of both unchanged.
 */
#include "engine/render/post_view.hpp"

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

// `value` when finite, else `fallback`.
float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Works on its by-value copy. An infinite value takes the fallback, not the nearest bound: a scale
// of +infinity becomes 1, while a scale of 40 becomes 16.
Bloom safe(Bloom b) {
    b.intensity = std::max(finite_or(b.intensity, 0.0f), 0.0f);
    b.low_frequency_boost = std::max(finite_or(b.low_frequency_boost, 0.0f), 0.0f);
    b.low_frequency_boost_curvature = std::clamp(finite_or(b.low_frequency_boost_curvature, 0.95f), 0.0f, 0.99f);
    b.high_pass_frequency = std::clamp(finite_or(b.high_pass_frequency, 1.0f), 0.01f, 1.0f);
    b.threshold = std::max(finite_or(b.threshold, 0.0f), 0.0f);
    b.threshold_softness = std::clamp(finite_or(b.threshold_softness, 0.0f), 0.0f, 1.0f);
    b.max_mip_dimension = std::clamp<uint32_t>(b.max_mip_dimension, 4, 4096);
    b.scale = {std::clamp(finite_or(b.scale.x, 1.0f), 0.0f, 16.0f),
               std::clamp(finite_or(b.scale.y, 1.0f), 0.0f, 16.0f)};
    return b;
}

ColorGradingSection safe(ColorGradingSection s) {
    s.saturation = std::max(finite_or(s.saturation, 1.0f), 0.0f);
    s.contrast = std::max(finite_or(s.contrast, 1.0f), 0.0f);
    // Gamma keeps a floor above zero, unlike the factors around it, which may be 0.
    s.gamma = std::max(finite_or(s.gamma, 1.0f), 0.01f);
    s.gain = std::max(finite_or(s.gain, 1.0f), 0.0f);
    // Lift is an offset, so negative values are kept.
    s.lift = finite_or(s.lift, 0.0f);
    return s;
}

ColorGrading safe(ColorGrading g) {
    g.global.exposure = std::clamp(finite_or(g.global.exposure, 0.0f), -32.0f, 32.0f);
    g.global.temperature = std::clamp(finite_or(g.global.temperature, 0.0f), -1.0f, 1.0f);
    g.global.tint = std::clamp(finite_or(g.global.tint, 0.0f), -1.0f, 1.0f);
    g.global.hue = finite_or(g.global.hue, 0.0f);
    g.global.post_saturation = std::max(finite_or(g.global.post_saturation, 1.0f), 0.0f);
    const float low = std::clamp(finite_or(g.global.midtones_range.x, 0.2f), 0.0f, 1.0f);
    // The lower bound is the `low` just computed, so the range cannot come out reversed: (0.8,
    // 0.5) becomes (0.8, 0.8). `low` is at most 1, which also meets std::clamp's need for ordered
    // bounds.
    const float high = std::clamp(finite_or(g.global.midtones_range.y, 0.7f), low, 1.0f);
    g.global.midtones_range = {low, high};
    g.shadows = safe(g.shadows);
    g.midtones = safe(g.midtones);
    g.highlights = safe(g.highlights);
    return g;
}

LensDistortion safe(LensDistortion d) {
    d.intensity = std::clamp(finite_or(d.intensity, 0.0f), -1.0f, 1.0f);
    d.scale = std::clamp(finite_or(d.scale, 1.0f), 0.01f, 100.0f);
    d.multiplier = {std::clamp(finite_or(d.multiplier.x, 1.0f), 0.0f, 1.0f),
                    std::clamp(finite_or(d.multiplier.y, 1.0f), 0.0f, 1.0f)};
    // The centre may lie outside 0 to 1; only non-finite coordinates are replaced.
    d.center = {finite_or(d.center.x, 0.5f), finite_or(d.center.y, 0.5f)};
    d.edge_curvature = std::clamp(finite_or(d.edge_curvature, 0.0f), -1.0f, 1.0f);
    return d;
}

// Turns the world's pointer, null when the camera lacks the component, into an optional that owns
// its value, so the view holds no pointer into component storage.
template <typename T>
std::optional<T> copy(const ecs::World& world, ecs::Entity camera) {
    const T* component = world.get<T>(camera);
    return component ? std::optional<T>(*component) : std::nullopt;
}

}  // namespace

PostView extract_post(ecs::World& world, ecs::Entity camera) {
    PostView post;
    post.hdr = world.get<Hdr>(camera) != nullptr;
    post.ambient_occlusion = copy<ScreenSpaceAmbientOcclusion>(world, camera);
    if (post.ambient_occlusion) {
        float& thickness = post.ambient_occlusion->constant_object_thickness;
        thickness = std::clamp(finite_or(thickness, 0.25f), 0.001f, 1000.0f);
    }
    // The assignment is also the test: the optional is filled, then its values are corrected in
    // place if it holds any.
    if ((post.motion_blur = copy<MotionBlur>(world, camera))) {
        post.motion_blur->shutter_angle = std::clamp(finite_or(post.motion_blur->shutter_angle, 0.5f), 0.0f, 1.0f);
        post.motion_blur->samples = std::clamp<uint32_t>(post.motion_blur->samples, 1, max_post_samples);
    }
    if ((post.temporal_anti_aliasing = copy<TemporalAntiAliasing>(world, camera)) &&
        post.temporal_anti_aliasing->reset) {
        // The copy was taken first, so this view still carries reset = true while the component is
        // already false. A second extraction of the same camera would no longer see the request.
        world.get_mut<TemporalAntiAliasing>(camera)->reset = false;
    }
    if (const auto* bloom = world.get<Bloom>(camera)) {
        post.bloom = safe(*bloom);
    }
    if (const auto* distortion = world.get<LensDistortion>(camera)) {
        post.lens_distortion = safe(*distortion);
    }
    if ((post.chromatic_aberration = copy<ChromaticAberration>(world, camera))) {
        ChromaticAberration& c = *post.chromatic_aberration;
        c.intensity = std::clamp(finite_or(c.intensity, 0.0f), 0.0f, 1.0f);
        c.max_samples = std::clamp<uint32_t>(c.max_samples, 1, max_post_samples);
    }
    if (const auto* grading = world.get<ColorGrading>(camera)) {
        post.color_grading = safe(*grading);
    }
    // FXAA wins over SMAA. An Fxaa component that is present but disabled counts as absent and
    // lets Smaa through.
    if (const auto* fxaa = world.get<Fxaa>(camera); fxaa && fxaa->enabled) {
        post.fxaa = *fxaa;
    } else {
        post.smaa = copy<Smaa>(world, camera);
    }
    // Tests presence, not strength: bloom with intensity 0 still turns hdr on, while a disabled
    // Fxaa does not, since it was never stored.
    post.hdr = post.hdr || post.ambient_occlusion || post.motion_blur || post.temporal_anti_aliasing || post.bloom ||
               post.lens_distortion || post.chromatic_aberration || post.color_grading || post.fxaa || post.smaa;
    return post;
}

}  // namespace engine::render
