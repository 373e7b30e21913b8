#pragma once
// Map lighting: the probe volume, real-time lights, ambient light and fog of a map; its cubemap
// sky and sky materials; its lightmaps and the material fixes for a linear renderer. The records
// and the pure rules live here so that they can be checked without a world.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/base/result.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/light.hpp"
#include "src/core/json_record.hpp"
#include "src/world/map.hpp"

namespace brickfire::lighting {

// Whether the current scene has a light-probe volume (read by the player's weapon lighting).
struct HasProbes {
    bool value = false;
};

// The scrolling sky materials of the scene, with their scroll speeds.
struct SkyMaterials {
    struct Entry {
        engine::asset::Handle<engine::asset::StandardMaterial> material;
        glm::vec2 scroll{0.0f};
    };
    std::vector<Entry> entries;
};

// maps/<map>/probes.json: the probe grid's counts and the positions of its first and last probe.
struct ProbeGrid {
    std::vector<uint32_t> resolution;  // exactly 3
    std::vector<float> min;            // exactly 3, metres
    std::vector<float> max;            // exactly 3, metres
};

// Material extras of a sky mesh.
struct SkyDef {
    float mult = 1.0f;
    std::vector<float> scroll;  // exactly 2
    bool fog = false;
};
struct SkyExtras {
    SkyDef sky;
};

// Node extras naming a lightmap and the rectangle of it the node's meshes use.
struct LightmapExtras {
    std::string lightmap;
    std::vector<float> lightmap_rect;  // exactly 4: x0, y0, x1, y1
};

void describe(json::Fields<ProbeGrid>& f);
void describe(json::Fields<SkyDef>& f);
void describe(json::Fields<SkyExtras>& f);
void describe(json::Fields<LightmapExtras>& f);

// Parsed records with the array lengths checked; none when the text is no such record.
std::optional<ProbeGrid> read_probe_grid(std::string_view text);
std::optional<SkyExtras> read_sky_extras(std::string_view text);
std::optional<LightmapExtras> read_lightmap_extras(std::string_view text);

// The probe volume a valid grid and texel file make: texture size and the box it fills.
struct ProbeVolume {
    glm::uvec3 counts{0};        // nx, ny, nz
    glm::uvec3 texture_size{0};  // nx, 2*ny, 3*nz
    glm::vec3 center{0.0f};
    glm::vec3 scale{0.0f};
};
inline constexpr std::string_view probes_wrong_size = "probes.bin has the wrong size; re-run export_probes.py";
// The volume of `grid` with a texel file of `bin_size` bytes, or the warning to log.
engine::Result<ProbeVolume> probe_volume(const ProbeGrid& grid, uint64_t bin_size);

// The ambient brightness of a map: none with probes, else from its render settings.
float ambient_brightness(const map::RenderSettings& render, bool has_probes);

// One map light as the engine spawns it.
struct PlannedLight {
    std::string name;
    std::variant<engine::render::DirectionalLight, engine::render::PointLight, engine::render::SpotLight> light;
    glm::vec3 position{0.0f};
    glm::quat rotation{1, 0, 0, 0};
};
// The lights of the map's list that are spawned, in list order.
std::vector<PlannedLight> plan_map_lights(const std::vector<map::LightDef>& lights);

// The camera fog a map's render settings ask for; none without fog.
std::optional<engine::render::DistanceFog> map_fog(const map::RenderSettings& render);
// Exposure at which the engine's exposure factor is exactly 1: -log2(1.2).
inline constexpr float neutral_ev100 = -0.26303440f;

// Linear RGB of an sRGB colour.
glm::vec3 srgb_to_linear(glm::vec3 srgb);
glm::vec3 linear_to_srgb(glm::vec3 linear);

// Sky rules: brightness from the tint, the turn about +Y, the base colour of a sky material, the
// texture offset of a scrolling one at wrapped time `t`, and whether extras name a sky shader.
float sky_brightness(glm::vec3 tint);
glm::quat sky_rotation(float degrees);
glm::vec4 sky_base_color(glm::vec4 linear, float mult);
glm::vec2 scroll_translation(float t, glm::vec2 scroll);
bool names_skybox_shader(std::string_view extras);

// The lightmap a node's extras give its meshes (corners sorted, bicubic on).
engine::render::Lightmap lightmap_of(const LightmapExtras& extras, engine::asset::Handle<engine::asset::Image> image);

// Average opacity and brightness of a blended material's texture.
struct TextureStats {
    float brightness = 1.0f;  // t: alpha-weighted mean luma
    float opacity = 1.0f;     // A: mean alpha
};
// Stats of an RGBA8 image; none when its pixels cannot be read as such.
std::optional<TextureStats> texture_stats(const engine::asset::Image& image);
// The factor the alpha of a blended material with sRGB base colour `color` is multiplied with;
// none when it is left alone.
std::optional<float> blend_alpha_factor(TextureStats stats, glm::vec4 srgb_color);

// Registers the lighting systems in the scene schedules; initialises HasProbes.
void add_lighting_systems(engine::ecs::World& world);

// Scene Startup.
void load_light_probes(engine::Sys& sys);
void apply_map_fog(engine::Sys& sys);
// Scene Update.
void setup_skybox(engine::Sys& sys);
void hide_skybox_meshes(engine::Sys& sys);
void apply_lightmaps(engine::Sys& sys);
void apply_lightmap_scale(engine::Sys& sys);
void apply_additive_blend(engine::Sys& sys);
void setup_sky_materials(engine::Sys& sys);
void scroll_sky_materials(engine::Sys& sys);
void adjust_material_brightness(engine::Sys& sys);

}  // namespace brickfire::lighting
