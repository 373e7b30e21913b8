#pragma once
// Records of the post-process profile table (maps/postprocess.json): one named profile per map,
// each a set of optional effects. Every key is optional; absent or null means not given.

#include <cstdint>
#include <optional>

#include "src/core/json_record.hpp"

namespace brickfire::graphics {

struct Effect {
    std::optional<bool> enabled;  // false switches the effect off; none counts as on
    std::optional<bool> active;   // false switches the effect off; none counts as on
    std::optional<float> intensity;
    std::optional<float> threshold;      // bloom threshold, gamma space
    std::optional<float> diffusion;      // bloom spread, 1 to 10
    std::optional<float> temperature;    // percent
    std::optional<float> hue_shift;      // degrees
    std::optional<float> saturation;     // percent
    std::optional<float> contrast;       // percent
    std::optional<float> brightness;     // percent
    std::optional<float> shutter_angle;  // degrees
    std::optional<uint32_t> sample_count;
};

struct Profile {
    std::optional<Effect> ambient_occlusion;
    std::optional<Effect> bloom;
    std::optional<Effect> chromatic_aberration;
    std::optional<Effect> color_grading;
    std::optional<Effect> motion_blur;
    std::optional<Effect> lens_distortion;
};

void describe(json::Fields<Effect>& f);
void describe(json::Fields<Profile>& f);

}  // namespace brickfire::graphics
