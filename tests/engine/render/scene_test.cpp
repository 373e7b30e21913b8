// Whole frames through the render plugin on a real device: materials, blending, cameras and layers.

#include "engine/math/visibility.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/light.hpp"
#include "engine/render/shapes.hpp"
#include "render_app.hpp"

namespace engine::render::testing {
namespace {

using asset::AlphaMode;

class SceneTest : public RenderApp {};

TEST_F(SceneTest, ClearsToTheClearColorResourceAndCameraOverride) {
    world().insert_resource(ClearColor{{0.0f, 0.0f, 1.0f, 1.0f}});
    camera({0, 0, 5});
    frames();
    EXPECT_TRUE(near_rgba(at(10, 10), {0, 0, 255, 255}));
}

TEST_F(SceneTest, AlphaBlendedQuadOverOpaqueQuad) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    const auto quad = add(rectangle(2.0f, 2.0f));
    object(quad, unlit({1, 0, 0, 1}));  // opaque red behind
    object(quad, unlit({0, 0, 1, 0.5f}, AlphaMode::Blend), math::Transform::from_translation({0.5f, 0, 1}));
    frames();
    // sRGB encoding of linear 0.5 is 188.
    EXPECT_TRUE(near_rgba(at(32, 32), {188, 0, 188, 255}));  // blue over red
    EXPECT_TRUE(near_rgba(at(18, 32), {255, 0, 0, 255}));    // red alone
    EXPECT_TRUE(near_rgba(at(55, 32), {0, 0, 188, 255}));    // blue over black
}

// A 2x2 texture: red left column, green right column (sampled without filtering).
asset::Image two_column_texture() {
    asset::Image image;
    image.width = 2;
    image.height = 2;
    image.bytes = {255, 0, 0, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    image.sampler = asset::SamplerDescriptor{};  // nearest, clamp
    return image;
}

TEST_F(SceneTest, LitTexturedCube) {
    camera({0, 0, 4}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    asset::StandardMaterial material;
    material.base_color_texture = add(two_column_texture());
    material.perceptual_roughness = 1.0f;
    object(add(cuboid({2, 2, 2})), add(material));
    // Sun from the front-right: the front face is lit, the right face less, the left not at all.
    const math::Transform sun = math::Transform{}.looking_to({-0.3f, 0.0f, -1.0f}, {0, 1, 0});
    const ecs::Entity light =
        world().spawn(DirectionalLight{.illuminance = 2000.0f}, sun, math::GlobalTransform::from(sun));
    world().insert_resource(AmbientLight{.brightness = 0.0f});
    frames();
    const auto image = pixels();
    const Rgba left_half = at(image, width, 26, 32);
    const Rgba right_half = at(image, width, 38, 32);
    EXPECT_GT(left_half[0], 100);  // red texel, lit (a little white specular on top)
    EXPECT_GT(left_half[0], 4 * left_half[1]);
    EXPECT_GT(right_half[1], 100);  // green texel, lit
    EXPECT_GT(right_half[1], 4 * right_half[0]);
    EXPECT_TRUE(near_rgba(at(image, width, 2, 2), {0, 0, 0, 255}));  // background
    // Turned to shine from behind, the sun leaves the front face dark.
    world().get_mut<math::Transform>(light)->rotation = math::Transform{}.looking_to({0, 0, 1}, {0, 1, 0}).rotation;
    frames();
    EXPECT_TRUE(near_rgba(at(26, 32), {0, 0, 0, 255}));
}

TEST_F(SceneTest, TwoCamerasWithDifferentLayersComposite) {
    camera({0, 0, 5}, Camera{.order = 0, .clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    const ecs::Entity overlay = camera({0, 0, 5}, Camera{.order = 1, .clear_color = ClearColorConfig::none()});
    world().insert(overlay, RenderLayers::layer(1));
    object(add(rectangle(4, 4)), unlit({1, 0, 0, 1}));  // layer 0: first camera only
    // Layer 1, behind the red quad: it shows only because the second camera clears depth and
    // does not see the red quad.
    const ecs::Entity small =
        object(add(rectangle(1, 1)), unlit({0, 1, 0, 1}), math::Transform::from_translation({0, 0, -1}));
    world().insert(small, RenderLayers::layer(1));
    frames();
    const auto image = pixels();
    EXPECT_TRUE(near_rgba(at(image, width, 32, 32), {0, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(at(image, width, 12, 32), {255, 0, 0, 255}));
}

TEST_F(SceneTest, MirroredTransformsKeepTheirFrontFaces) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    math::Transform mirrored;
    mirrored.scale = {-1, 1, 1};
    object(add(rectangle(2, 2)), unlit({1, 1, 1, 1}), mirrored);
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {255, 255, 255, 255}));
}

TEST_F(SceneTest, RenderToImageSampledByMaterial) {
    asset::Image canvas;
    canvas.width = 40;
    canvas.height = 75;
    const auto target = add(canvas);
    // The picture camera draws first and sees only layer 2.
    const ecs::Entity picture = camera({0, 0, 5}, Camera{.order = -1,
                                                         .target = RenderTarget::to_image(target),
                                                         .clear_color = ClearColorConfig::custom({0, 1, 0, 1})});
    world().insert(picture, RenderLayers::layer(2));
    const ecs::Entity marker = object(add(rectangle(0.5f, 0.5f)), unlit({0, 0, 1, 1}));
    world().insert(marker, RenderLayers::layer(2));
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    asset::StandardMaterial screen;
    screen.unlit = true;
    screen.base_color_texture = target;
    object(add(rectangle(4, 4)), add(screen));
    frames(2);
    EXPECT_FLOAT_EQ(world().get<PerspectiveProjection>(picture)->aspect, 40.0f / 75.0f);
    const auto drawn = pixels(RenderTarget::to_image(target));
    EXPECT_TRUE(near_rgba(at(drawn, 40, 20, 37), {0, 0, 255, 255}));
    EXPECT_TRUE(near_rgba(at(drawn, 40, 2, 2), {0, 255, 0, 255}));
    // The window shows the picture on the big quad: green border, blue middle.
    const auto window = pixels();
    EXPECT_TRUE(near_rgba(at(window, width, 32, 32), {0, 0, 255, 255}));
    EXPECT_TRUE(near_rgba(at(window, width, 20, 20), {0, 255, 0, 255}));
}

TEST_F(SceneTest, MaterialsEditedAndRemovedAtRunTime) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    const auto material = unlit({1, 0, 0, 1});
    object(add(rectangle(2, 2)), material);
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {255, 0, 0, 255}));
    // Every frame slot must pick the edit up, not only the one that was idle.
    world().res_mut<asset::Assets<asset::StandardMaterial>>().get_mut(material)->base_color = {0, 1, 0, 1};
    frames(3);
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 255, 0, 255}));
    world().res_mut<asset::Assets<asset::StandardMaterial>>().remove(material);
    frames(2);
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 0, 0, 255}));
}

TEST_F(SceneTest, MultisampledCameraResolvesIntoItsTarget) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1}), .msaa_samples = 4});
    object(add(uv_sphere(1.0f)), unlit({1, 1, 0, 1}));
    frames();
    const auto image = pixels();
    EXPECT_TRUE(near_rgba(at(image, width, 32, 32), {255, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(at(image, width, 2, 2), {0, 0, 0, 255}));
}

TEST_F(SceneTest, HiddenAndInactiveThingsAreNotDrawn) {
    const ecs::Entity off = camera(
        {0, 0, 5}, Camera{.order = 1, .is_active = false, .clear_color = ClearColorConfig::custom({1, 1, 1, 1})});
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    const ecs::Entity quad = object(add(rectangle(2, 2)), unlit({1, 0, 0, 1}));
    world().insert(quad, math::Visibility::Hidden);
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 0, 0, 255}));
    EXPECT_FALSE(world().get<math::ViewVisibility>(quad)->visible);
    world().get_mut<Camera>(off)->is_active = true;
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {255, 255, 255, 255}));
}

TEST_F(SceneTest, MinifiedTexturesAverageThroughTheirMips) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    // A one-texel checkerboard, shrunk about 30 times on screen: only mips turn it even grey.
    asset::Image checker;
    checker.width = checker.height = 256;
    checker.srgb = false;
    for (uint32_t y = 0; y < 256; ++y) {
        for (uint32_t x = 0; x < 256; ++x) {
            const uint8_t v = (x + y) % 2 ? 255 : 0;
            checker.bytes.insert(checker.bytes.end(), {v, v, v, 255});
        }
    }
    checker.sampler = asset::SamplerDescriptor{.mag_filter = asset::FilterMode::Linear,
                                               .min_filter = asset::FilterMode::Linear,
                                               .mipmap_filter = asset::FilterMode::Linear};
    asset::StandardMaterial material;
    material.unlit = true;
    material.base_color_texture = add(checker);
    object(add(rectangle(0.6f, 0.6f)), add(material));
    frames();
    const auto image = pixels();
    for (uint32_t y = 30; y <= 33; ++y) {
        for (uint32_t x = 30; x <= 33; ++x) {
            EXPECT_TRUE(near_rgba(at(image, width, x, y), {188, 188, 188, 255}, 12)) << x << ", " << y;
        }
    }
}

TEST_F(SceneTest, GizmoLinesAreDrawnForOneFrameBehindNearerGeometry) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    // A quad in front hides the right half of the line.
    object(add(rectangle(3, 1)), unlit({0, 0, 1, 1}), math::Transform::from_translation({1.5f, 0, 1}));
    world().res_mut<Gizmos>().line({-3, 0, 0}, {3, 0, 0}, {1, 0, 0, 1});
    frames();
    auto image = pixels();
    auto red_in_column = [&](uint32_t x) {
        for (uint32_t y = 28; y <= 36; ++y) {
            if (at(image, width, x, y)[0] > 200) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(red_in_column(12));
    EXPECT_FALSE(red_in_column(44));
    EXPECT_TRUE(world().res<Gizmos>().vertices.empty());
    frames();
    image = pixels();
    EXPECT_FALSE(red_in_column(12));
}

TEST_F(SceneTest, ViewportsSplitTheTargetAndKeepEachOthersPictures) {
    camera({0, 0, 5}, Camera{.order = 0,
                             .clear_color = ClearColorConfig::custom({1, 0, 0, 1}),
                             .viewport = Viewport{{0, 0}, {width / 2, height}}});
    // The second camera clears only its own half: the first half must survive it.
    camera({0, 0, 5}, Camera{.order = 1,
                             .clear_color = ClearColorConfig::custom({0, 1, 0, 1}),
                             .viewport = Viewport{{width / 2, 0}, {width / 2, height}}});
    frames(2);
    const auto image = pixels();
    EXPECT_TRUE(near_rgba(at(image, width, 5, 32), {255, 0, 0, 255}));
    EXPECT_TRUE(near_rgba(at(image, width, 58, 32), {0, 255, 0, 255}));
}

}  // namespace
}  // namespace engine::render::testing
