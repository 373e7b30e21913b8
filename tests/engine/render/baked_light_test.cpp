// Baked light on lavapipe: lightmaps sampled through the mesh's second texture coordinates and
// added as diffuse light, irradiance volumes lighting meshes inside their box by the normal, and
// which lights reach lightmapped meshes.

#include <cmath>
#include <string>

#include <glm/gtc/packing.hpp>

#include "engine/render/environment.hpp"
#include "engine/render/light.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

// 8-bit sRGB value of a linear light value, as the target stores it.
int encoded(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    return int(std::lround(255.0f * (c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f)));
}

Rgba grey(float linear) { return {encoded(linear), encoded(linear), encoded(linear), 255}; }

// Linear RGBA8 pixels, filtered linearly and clamped at the edges.
asset::Image linear_image(uint32_t width, uint32_t height, std::vector<uint8_t> bytes) {
    auto image = asset::Image::from_bytes(width, height, 1, asset::ImageFormat::Rgba8, false, std::move(bytes));
    asset::SamplerDescriptor smooth;
    smooth.mag_filter = smooth.min_filter = asset::FilterMode::Linear;
    image->sampler = smooth;
    return std::move(*image);
}

// A probe grid of one probe: its ambient cube in the volume layout (width 1, height 2, depth 3),
// colours in the order +X, -X, +Y, -Y, +Z, -Z.
asset::Image one_probe(const std::array<glm::vec3, 6>& cube) {
    // Texel (0, y, z) holds direction 2z + y.
    std::vector<uint8_t> bytes;
    for (int z = 0; z < 3; ++z) {
        for (int y = 0; y < 2; ++y) {
            const glm::vec3& c = cube[2 * z + y];
            for (float channel : {c.r, c.g, c.b, 1.0f}) {
                const uint16_t half = glm::packHalf1x16(channel);
                bytes.push_back(uint8_t(half & 0xff));
                bytes.push_back(uint8_t(half >> 8));
            }
        }
    }
    return std::move(*asset::Image::from_bytes(1, 2, 3, asset::ImageFormat::Rgba16F, false, std::move(bytes)));
}

class BakedLightTest : public RenderApp {
protected:
    BakedLightTest() {
        world().insert_resource(AmbientLight{.brightness = 0.0f});
        const ecs::Entity eye = camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
        world().insert(eye, Exposure{-std::log2(1.2f)});  // light values reach the target unchanged
    }
    // A white, fully rough quad filling most of the view, its second coordinates equal to its first.
    ecs::Entity quad(float size = 4.0f) {
        asset::Mesh mesh = rectangle(size, size);
        mesh.uv1 = mesh.uv0;
        asset::StandardMaterial white;
        white.perceptual_roughness = 1.0f;
        return object(add(std::move(mesh)), add(white));
    }
    // A volume of one probe whose box (edge `size`) is centred on `center`.
    ecs::Entity volume(const std::array<glm::vec3, 6>& cube, glm::vec3 center, float size = 4.0f,
                       bool lights_lightmapped = true) {
        math::Transform box = math::Transform::from_translation(center);
        box.scale = glm::vec3(size);
        return world().spawn(IrradianceVolume{add(one_probe(cube)), 1.0f, lights_lightmapped}, LightProbe{}, box,
                             math::GlobalTransform::from(box));
    }
};

struct LightmapCase {
    std::string name;
    glm::vec2 uv_min, uv_max;
    bool bicubic;
    float left, right;  // expected linear light a quarter in from each side
};

class LightmapHalves : public BakedLightTest, public ::testing::WithParamInterface<LightmapCase> {};

// A 2x1 lightmap: dim (0.2) on the left, full (1.0) on the right.
TEST_P(LightmapHalves, BrighterWhereTheLightmapIs) {
    const LightmapCase& c = GetParam();
    const ecs::Entity lit = quad();
    world().insert(
        lit, Lightmap{add(linear_image(2, 1, {51, 51, 51, 255, 255, 255, 255, 255})), c.uv_min, c.uv_max, c.bicubic});
    frames();
    const auto image = pixels();
    EXPECT_TRUE(near_rgba(at(image, width, 16, 32), grey(c.left), 4));
    EXPECT_TRUE(near_rgba(at(image, width, 48, 32), grey(c.right), 4));
}

INSTANTIATE_TEST_SUITE_P(
    Sampling, LightmapHalves,
    ::testing::Values(LightmapCase{"Bilinear", {0, 0}, {1, 1}, false, 0.2f, 1.0f},
                      // B-spline weights 1/6, 4/6, 1/6 around each texel centre, the edge texel repeated.
                      LightmapCase{"Bicubic", {0, 0}, {1, 1}, true, 0.2f * 5 / 6 + 1.0f / 6, 0.2f / 6 + 5.0f / 6},
                      // The quad maps onto the right three quarters' middle: u 0.5..1.
                      LightmapCase{"RightHalfRectangle", {0.5f, 0}, {1, 1}, false, 0.8f, 1.0f}),
    [](const auto& info) { return info.param.name; });

TEST_F(BakedLightTest, LightmapExposureScalesTheLightmap) {
    const ecs::Entity lit = quad();
    world().insert(lit, Lightmap{add(linear_image(1, 1, {255, 255, 255, 255}))});
    asset::StandardMaterial half;
    half.perceptual_roughness = 1.0f;
    half.lightmap_exposure = 0.25f;
    world().insert(lit, MeshMaterial3d{add(half)});
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), grey(0.25f), 4));
}

// Which light reaches a quad whose lightmap is black.
struct ReachCase {
    std::string name;
    bool lightmapped;
    bool affects_lightmapped;
    bool lit;
};

class LightsOnLightmappedMeshes : public BakedLightTest, public ::testing::WithParamInterface<ReachCase> {};

TEST_P(LightsOnLightmappedMeshes, SunAmbientAndVolume) {
    const ReachCase& c = GetParam();
    const ecs::Entity target = quad();
    if (c.lightmapped) {
        world().insert(target, Lightmap{add(linear_image(1, 1, {0, 0, 0, 255}))});
    }
    for (int source = 0; source < 3; ++source) {
        DirectionalLight sun{.illuminance = 1.0f, .affects_lightmapped_meshes = c.affects_lightmapped};
        AmbientLight ambient{
            .color = {1, 1, 1}, .brightness = 0.3f, .affects_lightmapped_meshes = c.affects_lightmapped};
        const math::Transform facing = math::Transform{}.looking_to({0, 0, -1}, {0, 1, 0});
        const ecs::Entity sun_entity =
            source == 0 ? world().spawn(sun, facing, math::GlobalTransform::from(facing)) : ecs::Entity::none();
        world().insert_resource(source == 1 ? ambient : AmbientLight{.brightness = 0.0f});
        const ecs::Entity box = source == 2 ? volume({glm::vec3(0.3f), glm::vec3(0.3f), glm::vec3(0.3f),
                                                      glm::vec3(0.3f), glm::vec3(0.3f), glm::vec3(0.3f)},
                                                     {0, 0, 0}, 6.0f, c.affects_lightmapped)
                                            : ecs::Entity::none();
        frames();
        const int centre = at(32, 32)[0];
        if (c.lit) {
            EXPECT_GT(centre, 120) << "light source " << source;
        } else {
            EXPECT_LT(centre, 25) << "light source " << source;
        }
        for (ecs::Entity e : {sun_entity, box}) {
            if (!e.is_none()) {
                world().despawn(e);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lights, LightsOnLightmappedMeshes,
                         ::testing::Values(ReachCase{"NoLightmap", false, false, true},
                                           ReachCase{"LightmappedAndAffected", true, true, true},
                                           ReachCase{"LightmappedAndBakedIn", true, false, false}),
                         [](const auto& info) { return info.param.name; });

// A sphere facing the camera: red light from above (+Y), blue from the front (+Z), none from
// anywhere else.
class VolumeTest : public BakedLightTest {
protected:
    static constexpr std::array<glm::vec3, 6> red_above_blue_front{glm::vec3(0), glm::vec3(0),       glm::vec3(1, 0, 0),
                                                                   glm::vec3(0), glm::vec3(0, 0, 1), glm::vec3(0)};
    void SetUp() override {
        asset::StandardMaterial white;
        white.perceptual_roughness = 1.0f;
        object(add(uv_sphere(1.0f)), add(white));
        world().insert_resource(AmbientLight{.color = {0, 1, 0}, .brightness = 0.5f});
    }
};

TEST_F(VolumeTest, SphereInsideTakesTheVolumeLightByItsNormal) {
    volume(red_above_blue_front, {0, 0, 0});
    frames();
    const auto image = pixels();
    const Rgba top = at(image, width, 32, 17);  // near the top of the outline
    const Rgba middle = at(image, width, 32, 32);
    EXPECT_GT(top[0], 200);  // mostly facing up: red
    EXPECT_GT(top[0], top[2] + 50);
    EXPECT_LT(top[1], 10);                                // the ambient light does not show inside the box
    EXPECT_TRUE(near_rgba(middle, {0, 0, 255, 255}, 6));  // facing the camera: blue
}

TEST_F(VolumeTest, OutsideEveryBoxTheAmbientLightApplies) {
    volume(red_above_blue_front, {20, 0, 0});
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {0, encoded(0.5f), 0, 255}, 6));
}

TEST_F(VolumeTest, FalloffFadesTowardsTheAmbientLightNearTheFaces) {
    // The sphere's front point sits 3/8 of the box from its centre: a quarter of the way into the
    // outer half that fades.
    const ecs::Entity box = volume(red_above_blue_front, {0, 0, -0.5f}, 4.0f);
    world().insert(box, LightProbe{glm::vec3(1.0f)});
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {0, encoded(0.5f * 0.75f), encoded(0.25f), 255}, 6));
}

TEST_F(VolumeTest, IntensityScalesTheVolume) {
    const ecs::Entity box = volume(red_above_blue_front, {0, 0, 0});
    world().get_mut<IrradianceVolume>(box)->intensity = 0.25f;
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 0, encoded(0.25f), 255}, 6));
}

}  // namespace
}  // namespace engine::render::testing
