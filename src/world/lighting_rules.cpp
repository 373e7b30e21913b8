// The pure rules of map lighting: record checks, the probe box, light and fog plans, sky and
// blending arithmetic.

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "src/world/lighting.hpp"

namespace brickfire::lighting {

namespace render = engine::render;

void describe(json::Fields<ProbeGrid>& f) {
    f.name = "ProbeGrid";
    f.field("resolution", &ProbeGrid::resolution, json::required);
    f.field("min", &ProbeGrid::min, json::required);
    f.field("max", &ProbeGrid::max, json::required);
}

void describe(json::Fields<SkyDef>& f) {
    f.name = "SkyDef";
    f.field("mult", &SkyDef::mult, json::required);
    f.field("scroll", &SkyDef::scroll, json::required);
    f.field("fog", &SkyDef::fog, json::required);
}

void describe(json::Fields<SkyExtras>& f) {
    f.name = "SkyExtras";
    f.field("sky", &SkyExtras::sky, json::required);
}

// Both fields are required, which is how nodes without a lightmap are told apart: their extras
// fail to read.
void describe(json::Fields<LightmapExtras>& f) {
    f.name = "LightmapExtras";
    f.field("lightmap", &LightmapExtras::lightmap, json::required);
    f.field("lightmap_rect", &LightmapExtras::lightmap_rect, json::required);
}

// The record's vectors accept arrays of any length, so the three lengths are checked here;
// probe_volume then indexes elements 0 to 2 without checking again.
std::optional<ProbeGrid> read_probe_grid(std::string_view text) {
    auto grid = json::read<ProbeGrid>(text);
    if (!grid || grid->resolution.size() != 3 || grid->min.size() != 3 || grid->max.size() != 3) {
        return std::nullopt;
    }
    return std::move(*grid);
}

std::optional<SkyExtras> read_sky_extras(std::string_view text) {
    auto extras = json::read<SkyExtras>(text);
    if (!extras || extras->sky.scroll.size() != 2) {
        return std::nullopt;
    }
    return std::move(*extras);
}

// The length check is what lets lightmap_of read four corners without one of its own.
std::optional<LightmapExtras> read_lightmap_extras(std::string_view text) {
    auto extras = json::read<LightmapExtras>(text);
    if (!extras || extras->lightmap_rect.size() != 4) {
        return std::nullopt;
    }
    return std::move(*extras);
}

// Expects a grid whose three arrays have three elements, as read_probe_grid returns it.
engine::Result<ProbeVolume> probe_volume(const ProbeGrid& grid, uint64_t bin_size) {
    const glm::uvec3 n{grid.resolution[0], grid.resolution[1], grid.resolution[2]};
    const glm::vec3 lo{grid.min[0], grid.min[1], grid.min[2]};
    const glm::vec3 hi{grid.max[0], grid.max[1], grid.max[2]};
    // A zero count would make an empty file "match" and an empty 3D image; a count whose texture
    // side overflows cannot be an image either.
    constexpr uint32_t largest = std::numeric_limits<uint32_t>::max() / 3;
    if (n.x == 0 || n.y == 0 || n.z == 0 || n.y > largest || n.z > largest) {
        return engine::Error{
            fmt::format("probes.json has an unusable probe grid {}x{}x{}; no light probes", n.x, n.y, n.z)};
    }
    // One NaN or infinite corner makes the whole sum non-finite, so a single test covers all six
    // numbers. Corners so large that the sum overflows are refused as well.
    if (!std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z)) {
        return engine::Error{"probes.json has a box corner that is not a finite number; no light probes"};
    }
    // Each probe takes 2 * 3 = 6 texels of 8 bytes (four 16-bit floats), hence 48 bytes: a 4x3x2
    // grid needs 1152. The product of three 32-bit counts can exceed 64 bits, and a wrapped value
    // might match the file size by chance.
    const unsigned __int128 expected = static_cast<unsigned __int128>(n.x) * n.y * n.z * 48u;
    if (expected != bin_size) {
        return engine::Error{std::string(probes_wrong_size)};
    }
    ProbeVolume volume;
    volume.counts = n;
    volume.texture_size = {n.x, 2 * n.y, 3 * n.z};
    volume.center = (lo + hi) / 2.0f;
    const glm::vec3 extent = hi - lo;
    // The corners are probe positions, and probes sit at cell centres, so the box is one spacing
    // longer than the distance between them. Six probes from 0 to 10 have a spacing of 2, giving a
    // length of 12 around centre 5, or -1 to 11. The lower bound of 1 avoids dividing by zero for
    // a single layer.
    const glm::vec3 steps{std::max(n.x - 1, 1u), std::max(n.y - 1, 1u), std::max(n.z - 1, 1u)};
    volume.scale = extent + extent / steps;
    return volume;
}

float ambient_brightness(const map::RenderSettings& render, bool has_probes) {
    if (has_probes) {
        return 0.0f;
    }
    // A mode other than 0 gives full brightness and ignores the intensity; mode 0 or no mode uses
    // the intensity, or 1 when that is absent too.
    if (render.ambient_mode && *render.ambient_mode != 0) {
        return 1.0f;
    }
    return render.ambient_intensity.value_or(1.0f);
}

namespace {

// Rotation whose forward axis (-Z) points along `direction`, up towards +Y where it can.
glm::quat facing(glm::vec3 direction) {
    // A zero vector gives an infinite inverse length, which the next line catches by pointing the
    // light straight down.
    const float inverse_length = 1.0f / std::sqrt(glm::dot(direction, direction));
    const glm::vec3 forward = std::isfinite(inverse_length) ? direction * inverse_length : glm::vec3(0, -1, 0);
    // Straight up or down has no horizontal part for +Y to steer: take +Z as the up hint then.
    const glm::vec3 up = std::abs(forward.y) > 0.9999f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    return glm::quatLookAtRH(forward, up);
}

// Luminous power of a point or spot light, multiplied in the order the exporter's values assume.
float light_power(float intensity, float range) {
    // The power grows with the square of the range: at intensity 1, range 5 gives about 19.74 and
    // range 10 four times that, 78.96. The floor of 0.1 keeps a light with zero range from losing
    // all its power.
    const float a = std::max(range, 0.1f) / 5.0f;
    return a * 12.566371f * a * 3.1415927f * 0.5f * intensity;
}

}  // namespace

// Turns the map's light records into engine lights: type 1 is directional, type 2 a point light
// and type 0 a spot light. Higher types, and lights with baked equal to 2, are left out.
std::vector<PlannedLight> plan_map_lights(const std::vector<map::LightDef>& lights) {
    std::vector<PlannedLight> planned;
    bool shadowed_sun = false;
    for (const map::LightDef& def : lights) {
        if (def.baked == 2 || def.type > 2) {
            continue;
        }
        PlannedLight out{def.name, {}, def.position, facing(def.direction)};
        const glm::vec3 color = srgb_to_linear(def.color);
        const bool lightmapped = def.baked == 4;
        const float range = std::max(def.range, 0.1f);
        if (def.type == 1) {
            render::DirectionalLight sun{color, def.intensity * 3.1415927f, {}, lightmapped};
            // Only the first directional light that passes the filter casts shadows; point and
            // spot lights never do.
            sun.shadows = {!shadowed_sun, 0.02f, 1.8f, 0.1f};
            shadowed_sun = true;
            out.light = sun;
        } else if (def.type == 2) {
            render::PointLight point{color, light_power(def.intensity, def.range), range, 0.0f, {}, lightmapped};
            point.shadows = {false, 0.08f, 0.6f, 0.1f};
            out.light = point;
        } else {
            // The stored angle is the full cone in degrees and the engine takes half of it in
            // radians: 60 becomes 0.5236, which is also the default. The inner cone, where the
            // falloff begins, is three quarters of that, 0.3927.
            const float outer = def.spot_angle ? *def.spot_angle * 0.5f * 0.017453292f : 0.5235988f;
            render::SpotLight spot{color,
                                   light_power(def.intensity, def.range),
                                   range,
                                   0.0f,
                                   0.75f * outer,
                                   outer,
                                   {false, 0.02f, 1.8f, 0.1f},
                                   lightmapped};
            out.light = spot;
        }
        planned.push_back(std::move(out));
    }
    return planned;
}

std::optional<render::DistanceFog> map_fog(const map::RenderSettings& render) {
    if (!render.fog) {
        return std::nullopt;
    }
    render::DistanceFog fog;
    fog.color = glm::vec4(srgb_to_linear(render.fog_color.value_or(glm::vec3(0.5f))), 1.0f);
    // Mode 1 is linear and mode 3 squared exponential; any other value, or none, falls to plain
    // exponential fog.
    const uint32_t mode = render.fog_mode.value_or(0);
    if (mode == 1) {
        fog.falloff = render::FogFalloff::linear(render.fog_start.value_or(0.0f), render.fog_end.value_or(300.0f));
    } else if (mode == 3) {
        fog.falloff = render::FogFalloff::exponential_squared(render.fog_density.value_or(0.01f));
    } else {
        fog.falloff = render::FogFalloff::exponential(render.fog_density.value_or(0.01f));
    }
    // Black with zero alpha turns off the glow of directional lights in the fog.
    fog.directional_light_color = glm::vec4(0.0f);
    fog.directional_light_exponent = 8.0f;
    return fog;
}

// Follows the two-part sRGB curve, so 0.5 becomes about 0.214. Negative values take the straight
// segment and never reach pow, where they would give NaN.
glm::vec3 srgb_to_linear(glm::vec3 srgb) {
    auto channel = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    return {channel(srgb.r), channel(srgb.g), channel(srgb.b)};
}

glm::vec3 linear_to_srgb(glm::vec3 linear) {
    auto channel = [](float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; };
    return {channel(linear.r), channel(linear.g), channel(linear.b)};
}

float sky_brightness(glm::vec3 tint) {
    const float luma = (0.72f * tint.g + 0.21f * tint.r) + 0.07f * tint.b;
    // The clamp comes before the power because a negative base with a fractional exponent gives
    // NaN.
    return std::pow(std::max(luma, 0.0f), 2.2f);
}

glm::quat sky_rotation(float degrees) {
    const float half = degrees * 0.017453292f * 0.5f;
    // A quaternion holds the half angle, and glm's constructor takes w first: 90 degrees gives w
    // and y of 0.7071.
    return glm::quat(std::cos(half), 0.0f, std::sin(half), 0.0f);
}

glm::vec4 sky_base_color(glm::vec4 linear, float mult) {
    // The multiplier is applied before the power, so doubling it brightens the colour by 2^2.2,
    // about 4.6 times. Alpha passes through unchanged.
    auto scaled = [mult](float c) { return std::pow(std::max(c * mult, 0.0f), 2.2f); };
    return {scaled(linear.r), scaled(linear.g), scaled(linear.b), linear.a};
}

glm::vec2 scroll_translation(float t, glm::vec2 scroll) {
    // Horizontal scrolling runs at a twentieth of the vertical rate. At t = 30 with scroll (1,
    // 0.25), u is 1.5 and v is 7.5, so the result is (0.5, -0.5). Subtracting the floor keeps
    // whole turns out and works for negative speeds too.
    const float u = (t / 20.0f) * scroll.x;
    const float v = t * scroll.y;
    return {u - std::floor(u), -(v - std::floor(v))};
}

// A plain text search, not a JSON parse: the opening quote in the pattern means a string must
// begin with the prefix, not merely contain it.
bool names_skybox_shader(std::string_view extras) { return extras.find("\"Skybox/") != std::string_view::npos; }

render::Lightmap lightmap_of(const LightmapExtras& extras, engine::asset::Handle<engine::asset::Image> image) {
    const auto& r = extras.lightmap_rect;
    render::Lightmap lightmap;
    lightmap.image = std::move(image);
    // The corners may come in either order: 0.5, 1, 0.25, 0.75 gives a minimum of (0.25, 0.75) and
    // a maximum of (0.5, 1).
    lightmap.uv_min = {std::min(r[0], r[2]), std::min(r[1], r[3])};
    lightmap.uv_max = {std::max(r[0], r[2]), std::max(r[1], r[3])};
    lightmap.bicubic = true;
    return lightmap;
}

std::optional<TextureStats> texture_stats(const engine::asset::Image& image) {
    // Only 8-bit RGBA can be read as such; other four-byte formats would give wrong statistics.
    if (image.format != engine::asset::ImageFormat::Rgba8 || image.bytes.empty() ||
        image.bytes.size() != image.expected_size()) {
        return std::nullopt;
    }
    const size_t pixels = image.bytes.size() / 4;
    double alpha_sum = 0.0;
    double weighted_luma = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &image.bytes[i * 4];
        const float luma = ((0.21f * p[0] + 0.72f * p[1]) + 0.07f * p[2]) / 255.0f;
        const float alpha = p[3] / 255.0f;
        alpha_sum += alpha;
        // Weighting by alpha keeps the colour of invisible pixels out of the mean: one opaque
        // white and one transparent black pixel give brightness 1 and opacity 0.5.
        weighted_luma += double(luma) * alpha;
    }
    TextureStats stats;
    stats.opacity = static_cast<float>(alpha_sum / double(std::max<size_t>(pixels, 1)));
    // A fully transparent image has no weight to divide by and gets brightness 0.
    stats.brightness = alpha_sum > 0.0 ? static_cast<float>(weighted_luma / alpha_sum) : 0.0f;
    return stats;
}

// Finds the alpha that makes linear blending over a dark grey background match a blend done on
// sRGB values, and returns its ratio to the current alpha. For an opaque white base with texture
// brightness 1 and opacity 0.5, brightness is 0.6 and alpha 0.5; `wanted` is 0.100 and `over`
// 0.310, so the new alpha is 0.324 and the factor 0.647.
std::optional<float> blend_alpha_factor(TextureStats stats, glm::vec4 srgb_color) {
    constexpr float background = 0.015395747f;  // linear value of a background of sRGB 0.15
    const float luma = (0.21f * srgb_color.r + 0.72f * srgb_color.g) + 0.07f * srgb_color.b;
    const float brightness = std::min(stats.brightness * luma * 0.6f, 1.0f);
    const float alpha = stats.opacity * srgb_color.a;
    const float over = std::pow(brightness, 2.2f) - background;
    // Fully transparent or opaque materials have nothing to correct, and one about as bright as
    // the background would divide by nearly zero. The comparisons are negated so that NaN ends
    // here too.
    if (!(alpha > 0.0f) || !(alpha < 1.0f) || !(std::abs(over) >= 0.02f)) {
        return std::nullopt;
    }
    const float wanted = std::pow((1.0f - alpha) * 0.15f + brightness * alpha, 2.2f) - background;
    const float adjusted = std::clamp(wanted / over, 0.0f, 1.0f);
    const float factor = adjusted / alpha;
    return std::isfinite(factor) ? std::optional<float>(factor) : std::nullopt;
}

}  // namespace brickfire::lighting
