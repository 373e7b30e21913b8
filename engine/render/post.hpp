#pragma once
// Per-camera post effects. A camera with any of them (or with Hdr) draws into a floating-point
// picture first; the effects then run in a fixed order (ambient occlusion, motion blur, temporal
// anti-aliasing, bloom, lens distortion, chromatic aberration, colour grading with exposure and
// tone mapping, FXAA or SMAA) on the way to the camera's target.

#include <cstdint>

#include <glm/vec2.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine::render {

// Draws into a floating-point picture so that light above 1 survives until tone mapping.
struct Hdr {};

// Darkens creases and corners from the depth of what the camera sees.
struct ScreenSpaceAmbientOcclusion {
    enum class Quality : uint8_t { Low, Medium, High, Ultra } quality = Quality::High;
    float constant_object_thickness = 0.25f;  // metres assumed behind every visible surface
};

// Smears moving pixels along their screen motion over the shutter time.
struct MotionBlur {
    float shutter_angle = 0.5f;  // fraction of the frame the shutter is open (1 = 360 degrees)
    uint32_t samples = 1;        // taps along the motion; at least 1
};

// Blends each frame with the reprojected earlier ones; `reset` drops the history once.
struct TemporalAntiAliasing {
    bool reset = true;
};

// Glow around bright pixels.
struct Bloom {
    enum class Composite : uint8_t { EnergyConserving, Additive };
    float intensity = 0.15f;
    float low_frequency_boost = 0.7f;
    float low_frequency_boost_curvature = 0.95f;
    float high_pass_frequency = 1.0f;  // 0..1: share of the blur chain that adds wide glow
    float threshold = 0.0f;            // linear brightness where bloom starts; at least 0
    float threshold_softness = 0.0f;   // 0..1: width of the knee around the threshold
    Composite composite_mode = Composite::EnergyConserving;
    uint32_t max_mip_dimension = 512;  // the blur chain starts at most this large
    glm::vec2 scale{1.0f};
};

// Colour fringes towards the picture's edges.
struct ChromaticAberration {
    float intensity = 0.02f;                // screen fraction of the largest fringe
    uint32_t max_samples = 8;               // at least 1
    asset::Handle<asset::Image> color_lut;  // none: the built-in red-green-blue ramp
};

// One tonal range's grading.
struct ColorGradingSection {
    float saturation = 1.0f;
    float contrast = 1.0f;
    float gamma = 1.0f;
    float gain = 1.0f;
    float lift = 0.0f;

    bool operator==(const ColorGradingSection&) const = default;
};

// Colour grading, applied before tone mapping; the defaults change nothing.
struct ColorGrading {
    struct Global {
        float exposure = 0.0f;     // stops
        float temperature = 0.0f;  // -1..1, blue to yellow
        float tint = 0.0f;         // -1..1, green to magenta
        float hue = 0.0f;          // radians
        float post_saturation = 1.0f;
        glm::vec2 midtones_range{0.2f, 0.7f};  // luminances where shadows end and highlights start
    } global;
    ColorGradingSection shadows;
    ColorGradingSection midtones;
    ColorGradingSection highlights;
};

// Barrel (positive intensity) or pincushion distortion of the picture.
struct LensDistortion {
    float intensity = 0.0f;
    float scale = 1.0f;
    glm::vec2 multiplier{1.0f};
    glm::vec2 center{0.5f};
    float edge_curvature = 0.0f;
};

enum class Sensitivity : uint8_t { Low, Medium, High, Ultra, Extreme };

// Fast approximate anti-aliasing on the final picture.
struct Fxaa {
    bool enabled = true;
    Sensitivity edge_threshold = Sensitivity::High;
    Sensitivity edge_threshold_min = Sensitivity::High;
};

// Morphological anti-aliasing on the final picture.
struct Smaa {
    enum class Preset : uint8_t { Low, Medium, High, Ultra } preset = Preset::High;
};

}  // namespace engine::render
