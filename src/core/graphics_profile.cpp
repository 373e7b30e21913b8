/*
 * Binds the JSON keys of the post-process profile table to the members of Effect and Profile, for
 * the generic record reader and writer.
 */
#include "src/core/graphics_profile.hpp"

namespace brickfire::graphics {

// The order matters as well as the names: in array form, [true, true, 0.5] fills enabled, active
// and intensity. A misspelt key is skipped without an error and leaves its member empty.
void describe(json::Fields<Effect>& f) {
    f.name = "Effect";
    f.field("enabled", &Effect::enabled, json::optional);
    f.field("active", &Effect::active, json::optional);
    f.field("intensity", &Effect::intensity, json::optional);
    f.field("threshold", &Effect::threshold, json::optional);
    f.field("diffusion", &Effect::diffusion, json::optional);
    f.field("temperature", &Effect::temperature, json::optional);
    f.field("hueShift", &Effect::hue_shift, json::optional);
    f.field("saturation", &Effect::saturation, json::optional);
    f.field("contrast", &Effect::contrast, json::optional);
    f.field("brightness", &Effect::brightness, json::optional);
    f.field("shutterAngle", &Effect::shutter_angle, json::optional);
    f.field("sampleCount", &Effect::sample_count, json::optional);
}

// Each member reads as a nested Effect. Null gives none, but an empty object gives a present
// effect without values, which counts as switched on.
void describe(json::Fields<Profile>& f) {
    f.name = "Profile";
    f.field("AmbientOcclusion", &Profile::ambient_occlusion, json::optional);
    f.field("Bloom", &Profile::bloom, json::optional);
    f.field("ChromaticAberration", &Profile::chromatic_aberration, json::optional);
    f.field("ColorGrading", &Profile::color_grading, json::optional);
    f.field("MotionBlur", &Profile::motion_blur, json::optional);
    f.field("LensDistortion", &Profile::lens_distortion, json::optional);
}

}  // namespace brickfire::graphics
