// Shadow maps of directional and spot lights: a slab over a floor, seen from above at an angle.

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/light.hpp"
#include "engine/render/shapes.hpp"
#include "render_app.hpp"

namespace engine::render::testing {
namespace {

// One light setup; `name` becomes the test's suffix, so it must be unique and use only letters,
// digits and underscores.
struct ShadowCase {
    const char* name;
    bool spot;
    bool shadows;
};

// Takes WithParamInterface because RenderApp is already a Test; TestWithParam would bring in a
// second Test base.
class ShadowTest : public RenderApp, public ::testing::WithParamInterface<ShadowCase> {
protected:
    const glm::vec3 eye{0, 6, 6};

    // The pixel where a world point lands for the camera at `eye` looking at the origin.
    glm::uvec2 pixel_of(glm::vec3 point) {
        // Must match the pose that camera() builds from `eye`, or the sampled pixels miss their
        // world points.
        const math::Transform placed = math::Transform::from_translation(eye).looking_at(glm::vec3(0), {0, 1, 0});
        // Aspect 1 fits the 64 x 64 window.
        const glm::mat4 clip =
            projection_matrix(PerspectiveProjection{.aspect = 1.0f}) * glm::inverse(placed.compute_matrix());
        const glm::vec4 p = clip * glm::vec4(point, 1.0f);
        // Dividing by w gives -1..1, then 0..1, then pixels: the origin is at 0, so 0.5 * 64 puts
        // it at (32, 32). The point must be in view, since the result is unsigned.
        return glm::uvec2((glm::vec2(p) / p.w * 0.5f + 0.5f) * glm::vec2(width, height));
    }
    int brightness(const std::vector<std::byte>& image, glm::uvec2 at) {
        const Rgba c = RenderApp::at(image, width, at.x, at.y);
        return std::max({c[0], c[1], c[2]});
    }
};

TEST_P(ShadowTest, SlabShadowsTheFloorOnlyWhenShadowsAreOn) {
    camera(eye, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    // No ambient light, so a shadowed spot has nothing left to brighten it.
    world().insert_resource(AmbientLight{.brightness = 0.0f});
    asset::StandardMaterial matte;
    matte.perceptual_roughness = 1.0f;
    const auto material = add(matte);
    // Centred at -0.1 with a height of 0.2, the floor has its top at y = 0, where the sampled
    // points lie.
    object(add(cuboid({10, 0.2f, 10})), material, math::Transform::from_translation({0, -0.1f, 0}));
    object(add(cuboid({2, 0.2f, 2})), material, math::Transform::from_translation({0, 2, 0}));
    const LightShadows shadows{.enabled = GetParam().shadows};
    // The view direction is parallel to Y, so another axis has to serve as up.
    const math::Transform down = math::Transform::from_translation({0, 5, 0}).looking_to({0, -1, 0}, {0, 0, -1});
    if (GetParam().spot) {
        world().spawn(SpotLight{.outer_angle = 1.0f, .shadows = shadows}, down, math::GlobalTransform::from(down));
    } else {
        world().spawn(DirectionalLight{.illuminance = 2000.0f, .shadows = shadows}, down,
                      math::GlobalTransform::from(down));
    }
    frames();
    const auto image = pixels();
    const int under_slab = brightness(image, pixel_of({0, 0, 0}));
    // The slab reaches 1 unit from the axis. From the spot light at height 5 its top edge, at 2.1,
    // casts to 5 / 2.9 = 1.72, so z = 2.5 is clear of the shadow for both lights.
    const int in_the_open = brightness(image, pixel_of({0, 0, 2.5f}));
    // Checked in all four cases: it proves that light reaches the floor, so darkness under the
    // slab means shadow.
    EXPECT_GT(in_the_open, 80);
    if (GetParam().shadows) {
        EXPECT_LT(under_slab, 10);
    } else {
        EXPECT_GT(under_slab, 80);
    }
}

INSTANTIATE_TEST_SUITE_P(Lights, ShadowTest,
                         ::testing::Values(ShadowCase{"directional", false, true},
                                           ShadowCase{"directional_without_shadows", false, false},
                                           ShadowCase{"spot", true, true},
                                           ShadowCase{"spot_without_shadows", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine::render::testing
