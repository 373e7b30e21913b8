#pragma once
// The player's graphics options and the current map's post-process profile turned into the
// render settings of the 3D cameras, and vertical sync into the renderer's presentation.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/app/system.hpp"
#include "engine/render/post.hpp"
#include "src/core/graphics_profile.hpp"
#include "src/core/settings.hpp"
#include "src/core/tables.hpp"

namespace brickfire::graphics {

// The profile of `map`: "Menu_Custom" for lobby maps, else the map's own (ASCII case ignored; of
// several such names the byte-wise smallest), else "DefaultGraphics"; none when missing.
const Profile* choose_profile(const tables::ProfilesTable& table, std::string_view map);

// What one affected camera gets. Effects left empty are removed from it.
struct CameraPlan {
    uint32_t msaa_samples = 1;
    std::optional<engine::render::ScreenSpaceAmbientOcclusion> ambient_occlusion;
    std::optional<engine::render::MotionBlur> motion_blur;
    std::optional<engine::render::TemporalAntiAliasing> temporal_anti_aliasing;
    std::optional<engine::render::Bloom> bloom;
    std::optional<engine::render::ChromaticAberration> chromatic_aberration;
    engine::render::ColorGrading color_grading;
    std::optional<engine::render::LensDistortion> lens_distortion;
    std::optional<engine::render::Fxaa> fxaa;
    std::optional<engine::render::Smaa> smaa;
};

// The plan of a camera drawn at `order` among cameras whose orders span `lowest`..`highest`.
CameraPlan plan_camera(const settings::Settings& options, const Profile* profile, int64_t order, int64_t lowest,
                       int64_t highest);

// Engine Update, after the scene runner: re-applies the options and the profile when the options
// changed, a 3D camera was added, or the map or the number of affected cameras changed.
void apply_graphics_settings(engine::Sys& sys);

}  // namespace brickfire::graphics
