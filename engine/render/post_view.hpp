#pragma once
// A camera's post effects as the renderer reads them: copied out of its components with every
// value made safe for the GPU (sample counts at least 1, thresholds not negative, and so on).

#include <optional>

#include "engine/ecs/world.hpp"
#include "engine/render/post.hpp"

namespace engine::render {

struct PostView {
    // Draws into a floating-point picture resolved through the effects below; set by Hdr or by
    // any effect.
    bool hdr = false;
    std::optional<ScreenSpaceAmbientOcclusion> ambient_occlusion;
    std::optional<MotionBlur> motion_blur;
    std::optional<TemporalAntiAliasing> temporal_anti_aliasing;
    std::optional<Bloom> bloom;
    std::optional<LensDistortion> lens_distortion;
    std::optional<ChromaticAberration> chromatic_aberration;
    std::optional<ColorGrading> color_grading;
    std::optional<Fxaa> fxaa;  // only when enabled
    std::optional<Smaa> smaa;  // ignored when FXAA is on
};

// Largest sample counts the passes take (motion blur taps, chromatic aberration samples).
inline constexpr uint32_t max_post_samples = 64;

// The post effects of `camera`. A temporal anti-aliasing `reset` is taken once: the component's
// flag is cleared so later frames keep their history.
PostView extract_post(ecs::World& world, ecs::Entity camera);

}  // namespace engine::render
