// The pure rules of map lighting: probe validation, light, ambient and fog plans, sky arithmetic,
// lightmap rectangles and the blended-material alpha fix.

#include <cmath>
#include <variant>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "src/world/lighting.hpp"

namespace brickfire::lighting {
namespace {

namespace render = engine::render;

ProbeGrid grid(uint32_t nx, uint32_t ny, uint32_t nz, glm::vec3 lo = glm::vec3(0), glm::vec3 hi = glm::vec3(4)) {
    return ProbeGrid{{nx, ny, nz}, {lo.x, lo.y, lo.z}, {hi.x, hi.y, hi.z}};
}

TEST(ProbeVolume, AcceptsOnlyTheExactTexelCount) {
    // 2 * 3 * 4 = 24 probes at 48 bytes make 1152 bytes; one byte less, one more or none at all is
    // refused with the same error.
    EXPECT_TRUE(probe_volume(grid(2, 3, 4), 2 * 3 * 4 * 48));
    for (uint64_t size : {uint64_t{2 * 3 * 4 * 48 - 1}, uint64_t{2 * 3 * 4 * 48 + 1}, uint64_t{0}}) {
        auto volume = probe_volume(grid(2, 3, 4), size);
        ASSERT_FALSE(volume) << size;
        EXPECT_EQ(volume.error(), probes_wrong_size);
    }
}

TEST(ProbeVolume, RefusesGridsNoImageCanHold) {
    // An empty grid would let an empty file match; huge counts overflow the texture's sides.
    for (ProbeGrid g : {grid(0, 2, 2), grid(2, 0, 2), grid(2, 2, 0), grid(1, 1, 0xFFFFFFFFu)}) {
        // Size 0 is just what the three empty grids would ask for, so the refusal has to come from
        // the grid check and not from the size comparison.
        auto volume = probe_volume(g, 0);
        ASSERT_FALSE(volume);
        EXPECT_NE(volume.error().find("unusable probe grid"), std::string::npos);
    }
    // The 48 bytes are right for one probe; the infinite corner alone makes it fail.
    EXPECT_FALSE(probe_volume(grid(1, 1, 1, glm::vec3(0), glm::vec3(INFINITY)), 48));
}

TEST(ProbeVolume, BoxPutsTheOuterProbesOnTheCorners) {
    auto volume = probe_volume(grid(5, 1, 2, glm::vec3(0, 2, -1), glm::vec3(8, 4, 1)), 5 * 1 * 2 * 48);
    ASSERT_TRUE(volume);
    // 5 * 2 * 6 = 60 texels for 10 probes: six texels a probe, at eight bytes each, which gives
    // the 48 bytes.
    EXPECT_EQ(volume->texture_size, glm::uvec3(5, 2, 6));
    // The middle between the corners: (0 + 8) / 2, (2 + 4) / 2 and (-1 + 1) / 2.
    EXPECT_EQ(volume->center, glm::vec3(4, 3, 0));
    // 4 steps of 2 m plus one step; a single probe doubles the extent; 1 step plus one step.
    EXPECT_EQ(volume->scale, glm::vec3(10, 4, 4));
    // With both corners equal there is no extent to double, so the box is accepted with a scale of
    // zero.
    auto flat = probe_volume(grid(1, 1, 1, glm::vec3(2), glm::vec3(2)), 48);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->scale, glm::vec3(0));
}

TEST(ProbeGridRecord, NeedsThreeOfEach) {
    // Each list needs exactly three numbers, and the resolution whole ones: 3.5 is refused and not
    // rounded.
    EXPECT_TRUE(read_probe_grid(R"({"resolution":[1,2,3],"min":[0,0,0],"max":[1,1,1]})"));
    EXPECT_FALSE(read_probe_grid(R"({"resolution":[1,2],"min":[0,0,0],"max":[1,1,1]})"));
    EXPECT_FALSE(read_probe_grid(R"({"resolution":[1,2,3.5],"min":[0,0,0],"max":[1,1,1]})"));
    EXPECT_FALSE(read_probe_grid(R"({"resolution":[1,2,3],"min":[0,0,0]})"));
}

TEST(AmbientBrightness, FollowsProbesThenModeThenIntensity) {
    map::RenderSettings render;
    // With nothing set the brightness is 1.
    EXPECT_EQ(ambient_brightness(render, false), 1.0f);
    render.ambient_intensity = 3.0f;
    // Probes already bring the ambient light, so they switch it off whatever the intensity says.
    EXPECT_EQ(ambient_brightness(render, true), 0.0f);
    EXPECT_EQ(ambient_brightness(render, false), 3.0f);
    render.ambient_mode = 0;
    EXPECT_EQ(ambient_brightness(render, false), 3.0f);
    // Mode 1 does not pass the intensity on: 0.2 still gives 1. An unset mode behaves like mode 0
    // and uses it.
    render.ambient_mode = 1;
    render.ambient_intensity = 0.2f;
    EXPECT_EQ(ambient_brightness(render, false), 1.0f);
}

// A white light of intensity 2 and range 10. The tests below show the types: 0 is a spot, 1 a sun
// and 2 a point light; others are not planned.
map::LightDef light(uint32_t type, uint32_t baked = 0, glm::vec3 direction = glm::vec3(1, 0, 0)) {
    map::LightDef def;
    def.name = "L" + std::to_string(type);
    def.type = type;
    def.color = glm::vec3(1.0f);
    def.intensity = 2.0f;
    def.direction = direction;
    def.range = 10.0f;
    def.baked = baked;
    return def;
}

// Lights shine along their local -Z, so turning that axis gives the direction a planned light
// points in.
glm::vec3 forward(const PlannedLight& planned) { return planned.rotation * glm::vec3(0, 0, -1); }

TEST(MapLights, OnlyTheFirstSpawnedSunCastsShadows) {
    // Of the three suns the one with `baked` 4 is dropped. The one with 2 is kept but leaves
    // lightmapped meshes alone, while 0 lights them too.
    auto planned = plan_map_lights({light(1, 2), light(1), light(1, 4), light(7)});
    ASSERT_EQ(planned.size(), 2u);  // the baked one and the unknown type are skipped
    // Shadows go to the first sun in the plan, even though it does not light the lightmapped
    // meshes.
    const auto& first = std::get<render::DirectionalLight>(planned[0].light);
    const auto& second = std::get<render::DirectionalLight>(planned[1].light);
    EXPECT_TRUE(first.shadows.enabled);
    EXPECT_FALSE(second.shadows.enabled);
    EXPECT_FALSE(first.affects_lightmapped_meshes);
    EXPECT_TRUE(second.affects_lightmapped_meshes);
    // A sun's illuminance is its intensity times pi.
    EXPECT_FLOAT_EQ(first.illuminance, 2.0f * 3.1415927f);
}

TEST(MapLights, PointAndSpotPowerAndCone) {
    map::LightDef point = light(2);
    // A range of 0 is raised to 0.1, and the power below is worked out from the raised value.
    point.range = 0.0f;
    map::LightDef spot = light(0);
    auto planned = plan_map_lights({point, spot});
    const auto& p = std::get<render::PointLight>(planned[0].light);
    EXPECT_FLOAT_EQ(p.range, 0.1f);
    // The power is intensity * 2 * pi² * 0.04 * range². Range 0.1 makes the last two factors
    // 0.0004, and range 10 makes them 4 for the spot below, so the power rises with the square of
    // the range.
    EXPECT_NEAR(p.intensity, 2.0f * 2.0f * 9.8696044f * 0.0004f, 1e-6f);
    EXPECT_EQ(p.shadows.depth_bias, 0.08f);
    EXPECT_EQ(p.shadows.normal_bias, 0.6f);
    const auto& s = std::get<render::SpotLight>(planned[1].light);
    // The outer angle is half the full cone in radians: 30° when no spot angle is given and 45°
    // for 90°. The inner cone is three quarters of it.
    EXPECT_FLOAT_EQ(s.outer_angle, 0.5235988f);
    EXPECT_FLOAT_EQ(s.inner_angle, 0.75f * 0.5235988f);
    EXPECT_NEAR(s.intensity, 2.0f * 2.0f * 9.8696044f * 4.0f, 1e-3f);
    spot.spot_angle = 90.0f;
    EXPECT_NEAR(std::get<render::SpotLight>(plan_map_lights({spot})[0].light).outer_angle, 0.7853982f, 1e-6f);
}

TEST(MapLights, ForwardAxisPointsAlongTheDirection) {
    // Pairs of direction and expected axis. The length does not matter, and a zero direction falls
    // back to straight down. Straight up and down are listed because building a turn from a
    // vertical up vector breaks down there.
    const glm::vec3 cases[][2] = {{{3, 0, 0}, {1, 0, 0}},
                                  {{0, -2, 0}, {0, -1, 0}},
                                  {{0, 5, 0}, {0, 1, 0}},
                                  {{0, 0, 0}, {0, -1, 0}},
                                  {{1, -1, 0}, {0.70710677f, -0.70710677f, 0}}};
    for (const auto& [direction, expected] : cases) {
        const glm::vec3 got = forward(plan_map_lights({light(2, 0, direction)})[0]);
        EXPECT_NEAR(glm::distance(got, expected), 0.0f, 1e-5f) << direction.x << " " << direction.y;
    }
}

TEST(MapFog, ModesAndFallbacks) {
    map::RenderSettings render;
    render.fog_color = glm::vec3(1.0f);
    // The switch decides: a colour alone gives no fog.
    EXPECT_FALSE(map_fog(render));
    render.fog = true;
    struct Case {
        std::optional<uint32_t> mode;
        render::FogFalloff::Kind kind;
    };
    // Mode 1 is linear and 3 squared exponential; 2 and an unset mode both give plain exponential.
    for (Case c :
         {Case{1, render::FogFalloff::Kind::Linear}, Case{3, render::FogFalloff::Kind::ExponentialSquared},
          Case{2, render::FogFalloff::Kind::Exponential}, Case{std::nullopt, render::FogFalloff::Kind::Exponential}}) {
        render.fog_mode = c.mode;
        auto fog = map_fog(render);
        ASSERT_TRUE(fog);
        EXPECT_EQ(fog->falloff.kind, c.kind);
        EXPECT_EQ(fog->color, glm::vec4(1.0f));
        EXPECT_EQ(fog->directional_light_color, glm::vec4(0.0f));
        EXPECT_EQ(fog->directional_light_exponent, 8.0f);
    }
    render.fog_mode = 1;
    // No end distance was given, so 300 is used; the density below falls back to 0.01 in the same
    // way.
    EXPECT_EQ(map_fog(render)->falloff.end, 300.0f);
    render.fog_mode = 2;
    // Without a colour the fog is mid grey, converted from sRGB to linear.
    render.fog_color.reset();
    EXPECT_EQ(map_fog(render)->falloff.density, 0.01f);
    EXPECT_NEAR(map_fog(render)->color.r, 0.21404f, 1e-4f);  // sRGB 0.5
}

TEST(FogAmount, GrowsWithDistance) {
    // Linear fog is (distance - start) / (end - start) kept within 0 and 1: 5 lies before the
    // start, and 15 gives 5 / 10. With start equal to end the division would be 0 / 0; full fog is
    // expected instead.
    EXPECT_EQ(render::fog_amount(render::FogFalloff::linear(10, 20), 5), 0.0f);
    EXPECT_EQ(render::fog_amount(render::FogFalloff::linear(10, 20), 15), 0.5f);
    EXPECT_EQ(render::fog_amount(render::FogFalloff::linear(10, 10), 10), 1.0f);
    // Density times distance is 1 here, giving 1 - e^-1. The squared kind below has 0.1 * 20 = 2,
    // squared 4.
    EXPECT_NEAR(render::fog_amount(render::FogFalloff::exponential(0.1f), 10), 1 - std::exp(-1.0f), 1e-6f);
    EXPECT_NEAR(render::fog_amount(render::FogFalloff::exponential_squared(0.1f), 20), 1 - std::exp(-4.0f), 1e-6f);
}

TEST(Sky, BrightnessRotationAndBaseColour) {
    EXPECT_NEAR(sky_brightness(glm::vec3(1)), 1.0f, 1e-6f);
    // 0.5 to the power 2.2. A negative colour must give 0, since a fractional power of a negative
    // number is not a number.
    EXPECT_NEAR(sky_brightness(glm::vec3(0.5f)), 0.2176376f, 1e-6f);
    EXPECT_EQ(sky_brightness(glm::vec3(-1)), 0.0f);
    // A quarter turn about y carries +X to -Z; the sign fixes which way positive angles go.
    const glm::vec3 turned = sky_rotation(90.0f) * glm::vec3(1, 0, 0);
    EXPECT_NEAR(glm::distance(turned, glm::vec3(0, 0, -1)), 0.0f, 1e-6f);
    // Each colour channel is multiplied first and then raised to 2.2: 0.5 * 2 = 1 stays 1, and 1 *
    // 2 becomes 2^2.2, about 4.59. The negative channel ends at 0 and the alpha is passed through
    // unchanged.
    const glm::vec4 base = sky_base_color({0.5f, 1.0f, -1.0f, 0.3f}, 2.0f);
    EXPECT_EQ(base, glm::vec4(1.0f, std::pow(2.0f, 2.2f), 0.0f, 0.3f));
}

TEST(Sky, ScrollOffsets) {
    struct Case {
        float t;
        glm::vec2 scroll, expected;
    };
    // The values follow the fraction of t * scroll / 20 for x and minus the fraction of t * scroll
    // for y. At 10.25 that is 0.5125 and -0.25; at 3599.9 with 0.01 the x value 1.79995 wraps to
    // 0.79995.
    for (Case c : {Case{30.0f, {1, 1}, {0.5f, -0.0f}}, Case{10.25f, {1, 1}, {0.5125f, -0.25f}},
                   Case{3599.9f, {0.01f, 0}, {0.79995f, 0}}, Case{0.0f, {0.01f, 0}, {0, 0}}}) {
        const glm::vec2 got = scroll_translation(c.t, c.scroll);
        EXPECT_NEAR(got.x, c.expected.x, 1e-4f) << c.t;
        EXPECT_NEAR(got.y, c.expected.y, 1e-4f) << c.t;
    }
}

TEST(Sky, SkyboxShaderNames) {
    // The case has to match, and the word at the end of another shader's name does not count.
    EXPECT_TRUE(names_skybox_shader(R"({"shader": "Skybox/6 Sided"})"));
    EXPECT_FALSE(names_skybox_shader(R"({"shader": "Legacy Shaders/Skybox"})"));
    EXPECT_FALSE(names_skybox_shader(R"({"shader": "skybox/6 Sided"})"));
}

TEST(Sky, StripShapes) {
    // Six square faces in a column: 1536 = 6 * 256. Zero by zero would meet that ratio as well, so
    // empty sizes need their own check.
    EXPECT_EQ(*render::cube_face_size(256, 1536), 256u);
    for (auto [w, h] : {std::pair{256u, 1000u}, std::pair{0u, 0u}, std::pair{100u, 1536u}, std::pair{256u, 0u}}) {
        EXPECT_FALSE(render::cube_face_size(w, h)) << w << "x" << h;
    }
}

TEST(SkyRecords, NeedEveryField) {
    // The scroll needs both numbers and "fog" must be present, even when it is false. Extras
    // without a "sky" object are not a sky.
    auto sky = read_sky_extras(R"({"shader":"x","sky":{"mult":2,"scroll":[0.1,0],"fog":false}})");
    ASSERT_TRUE(sky);
    EXPECT_EQ(sky->sky.mult, 2.0f);
    EXPECT_FALSE(read_sky_extras(R"({"sky":{"mult":2,"scroll":[0.1],"fog":false}})"));
    EXPECT_FALSE(read_sky_extras(R"({"sky":{"mult":2,"scroll":[0.1,0]}})"));
    EXPECT_FALSE(read_sky_extras(R"({"blend":"add"})"));
}

TEST(LightmapRect, CornersAreSorted) {
    // Any two opposite corners describe the same rectangle, so the smaller and larger value is
    // taken per axis; the third case has x rising and y falling.
    for (auto rect : {std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}, std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f},
                      std::vector<float>{0.0f, 0.5f, 0.5f, 0.0f}}) {
        const render::Lightmap lm = lightmap_of(LightmapExtras{"lm.png", rect}, {});
        EXPECT_EQ(lm.uv_min, glm::vec2(0.0f));
        EXPECT_EQ(lm.uv_max, glm::vec2(0.5f));
        EXPECT_TRUE(lm.bicubic);
    }
    EXPECT_FALSE(read_lightmap_extras(R"({"lightmap":"a.png","lightmap_rect":[0,0,1]})"));
}

TEST(BlendAlpha, WhiteHalfTransparentWithoutTexture) {
    // `b` is 0.15^2.2, the background in linear light. White counts as 0.6, and half of it over
    // the background gives 0.3 + 0.075 = 0.375. Blending in linear light reaches that same look at
    // alpha l / m, about 0.32 instead of 0.5, so the factor is about 0.65.
    const float b = 0.015395747f;
    const float m = std::pow(0.6f, 2.2f) - b;
    const float l = std::pow(0.375f, 2.2f) - b;
    auto factor = blend_alpha_factor(TextureStats{}, {1, 1, 1, 0.5f});
    ASSERT_TRUE(factor);
    EXPECT_NEAR(*factor, std::clamp(l / m, 0.0f, 1.0f) / 0.5f, 1e-5f);
}

TEST(BlendAlpha, LeavesOpaqueClearAndBackgroundLikeMaterials) {
    // Opaque and fully clear surfaces look the same however they are blended, so no factor is
    // returned. In the background-like case below `m` would be 0, and the ratio l / m has no
    // meaning.
    EXPECT_FALSE(blend_alpha_factor(TextureStats{}, {1, 1, 1, 1}));
    EXPECT_FALSE(blend_alpha_factor(TextureStats{}, {1, 1, 1, 0}));
    // F = 0.25 * 0.6 = 0.15: the background's own brightness.
    EXPECT_FALSE(blend_alpha_factor(TextureStats{}, {0.25f, 0.25f, 0.25f, 0.5f}));
}

TEST(TextureStats, AlphaWeightedLuma) {
    // One opaque white and one clear black texel. Opacity is the plain mean, 0.5, but brightness
    // is weighted by alpha, so the invisible black does not darken it and it stays 1.
    auto image = engine::asset::Image::from_bytes(2, 1, 1, engine::asset::ImageFormat::Rgba8, true,
                                                  {255, 255, 255, 255, 0, 0, 0, 0});
    ASSERT_TRUE(image);
    auto stats = texture_stats(*image);
    ASSERT_TRUE(stats);
    EXPECT_NEAR(stats->opacity, 0.5f, 1e-6f);
    EXPECT_NEAR(stats->brightness, 1.0f, 1e-6f);
    // One half-float texel takes eight bytes. The image itself is valid; it is the format that
    // yields no statistics.
    auto wide = engine::asset::Image::from_bytes(1, 1, 1, engine::asset::ImageFormat::Rgba16F, false,
                                                 std::vector<uint8_t>(8, 0));
    EXPECT_FALSE(texture_stats(*wide));
}

}  // namespace
}  // namespace brickfire::lighting
