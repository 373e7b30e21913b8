// Extraction on a plain world: no device needed.

#include "engine/render/extract.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/asset/assets.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/light.hpp"
#include "engine/render/shapes.hpp"

namespace engine::render {
namespace {

using asset::AlphaMode;

// Holds a bare world with asset stores and no renderer, so each test spawns entities, calls
// extract() and inspects the returned frame as plain data.
class ExtractTest : public ::testing::Test {
protected:
    ExtractTest() {
        meshes = &world.insert_resource(asset::Assets<asset::Mesh>{});
        materials = &world.insert_resource(asset::Assets<asset::StandardMaterial>{});
        cube = meshes->add(cuboid({1, 1, 1}));
        opaque = materials->add(asset::StandardMaterial{});
        asset::StandardMaterial blended;
        blended.alpha_mode = AlphaMode::Blend;
        blend = materials->add(blended);
    }
    // A camera at the origin looking down -Z.
    ecs::Entity camera(Camera camera = {}, glm::vec3 position = {0, 0, 0}) {
        // Nothing propagates transforms in this world, so the helpers write GlobalTransform
        // directly; a Transform alone would not place the entity.
        const auto placed = math::Transform::from_translation(position);
        return world.spawn(std::move(camera), PerspectiveProjection{}, math::GlobalTransform::from(placed));
    }
    ecs::Entity cube_at(glm::vec3 position, asset::Handle<asset::StandardMaterial> material = {}) {
        // A default handle is none and selects the opaque material, so tests name a material only
        // when they need blending.
        return world.spawn(Mesh3d{cube}, MeshMaterial3d{material.is_none() ? opaque : material},
                           math::GlobalTransform::from(math::Transform::from_translation(position)));
    }
    // Starts from an empty frame on every call. The default 200x100 window gives cameras without a
    // viewport an aspect of 2.
    ExtractedFrame extract(glm::uvec2 window = {200, 100}) {
        ExtractedFrame frame;
        extract_frame(world, window, frame);
        return frame;
    }

    ecs::World world;
    // These point into resources owned by `world`, so they are usable only while it lives and
    // those resources stay in place.
    asset::Assets<asset::Mesh>* meshes;
    asset::Assets<asset::StandardMaterial>* materials;
    asset::Handle<asset::Mesh> cube;
    asset::Handle<asset::StandardMaterial> opaque;
    asset::Handle<asset::StandardMaterial> blend;
};

// The later-ordered camera is spawned first, so spawn order cannot pass for camera order: -3 must
// precede 5, and the inactive camera gives no view. Extraction writes the aspect back to the
// projection component: 50/100 = 0.5 from the viewport, 200/100 = 2 from the window.
TEST_F(ExtractTest, ViewsComeInCameraOrderWithAspectFromTheViewport) {
    const ecs::Entity late = camera(Camera{.order = 5});
    const ecs::Entity early = camera(Camera{.order = -3, .viewport = Viewport{{0, 0}, {50, 100}}});
    camera(Camera{.is_active = false});
    const ExtractedFrame frame = extract();
    ASSERT_EQ(frame.views.size(), 2u);
    EXPECT_EQ(frame.views[0].camera, early);
    EXPECT_EQ(frame.views[1].camera, late);
    EXPECT_FLOAT_EQ(world.get<PerspectiveProjection>(early)->aspect, 0.5f);
    EXPECT_FLOAT_EQ(world.get<PerspectiveProjection>(late)->aspect, 2.0f);
}

TEST_F(ExtractTest, CamerasWithoutATargetSizeAreSkipped) {
    camera();
    world.insert_resource(asset::Assets<asset::Image>{});
    // An id that the empty image store does not hold, so this camera's target has no size, just as
    // the first camera's has none with a 0x0 window.
    camera(Camera{.target = RenderTarget::to_image(asset::Handle<asset::Image>::weak(99))});
    EXPECT_TRUE(extract({0, 0}).views.empty());  // minimised window, missing image
}

// Each rejected cube fails for a single reason: behind the camera, far to the side, on another
// layer, or hidden. The last two sit only one unit off the axis at the same depth as the visible
// cube, so the frustum cannot be what removes them.
TEST_F(ExtractTest, CullingLayersAndVisibilityDecideWhatIsDrawn) {
    camera();
    const ecs::Entity ahead = cube_at({0, 0, -5});
    const ecs::Entity behind = cube_at({0, 0, 5});
    const ecs::Entity aside = cube_at({50, 0, -5});
    const ecs::Entity other_layer = cube_at({0, 1, -5});
    world.insert(other_layer, RenderLayers::layer(3));
    const ecs::Entity hidden = cube_at({0, -1, -5});
    world.insert(hidden, math::InheritedVisibility{false});
    // Straddling the left edge of the view: its box still intersects.
    const ecs::Entity edge = cube_at({-4.5f, 0, -5});
    // The edge cube spans x from -5 to -4, with its centre at -4.5. Testing the centre alone
    // instead of the box could drop a mesh that still shows at the border.
    const ExtractedFrame frame = extract();
    ASSERT_EQ(frame.views.size(), 1u);
    std::vector<ecs::Entity> drawn;
    // A view stores indices into the frame's shared draw list, so entities are looked up through
    // frame.draws. The order among opaque draws is not part of this check.
    for (uint32_t i : frame.views[0].opaque) {
        drawn.push_back(frame.draws[i].entity);
    }
    EXPECT_THAT(drawn, ::testing::UnorderedElementsAre(ahead, edge));
    EXPECT_TRUE(world.get<math::ViewVisibility>(ahead)->visible);
    // The culling result is also written to the entities, where other systems can read it, not
    // just reflected in the view's lists.
    for (ecs::Entity e : {behind, aside, other_layer}) {
        EXPECT_FALSE(world.get<math::ViewVisibility>(e)->visible);
    }
}

// Depths are spawned as 3, 9, 6, which is neither ascending nor descending, so neither spawn order
// nor its reverse gives the expected 9, 6, 3. Blending needs this order because each surface is
// mixed over what is already in the target.
TEST_F(ExtractTest, TransparentDrawsGoBackToFront) {
    camera();
    const ecs::Entity near = cube_at({0, 0, -3}, blend);
    const ecs::Entity far = cube_at({0, 0, -9}, blend);
    const ecs::Entity middle = cube_at({0, 0, -6}, blend);
    const ExtractedFrame frame = extract();
    std::vector<ecs::Entity> order;
    for (uint32_t i : frame.views[0].transparent) {
        order.push_back(frame.draws[i].entity);
    }
    EXPECT_EQ(order, (std::vector<ecs::Entity>{far, middle, near}));
    EXPECT_TRUE(frame.views[0].opaque.empty());
}

TEST_F(ExtractTest, MirroredTransformsAndMissingAssetsAreHandled) {
    camera();
    math::Transform mirrored = math::Transform::from_translation({0, 0, -5});
    // One negative axis makes the determinant negative, which reverses triangle winding; the draw
    // carries the flag so that front and back faces can still be told apart.
    mirrored.scale = {1, -1, 1};
    world.spawn(Mesh3d{cube}, MeshMaterial3d{opaque}, math::GlobalTransform::from(mirrored));
    // This entity lacks only its mesh and the next only its material. Each must be dropped on its
    // own, leaving the one complete entity as the single draw.
    world.spawn(Mesh3d{asset::Handle<asset::Mesh>::weak(1234)}, MeshMaterial3d{opaque},
                math::GlobalTransform::from(mirrored));
    world.spawn(Mesh3d{cube}, MeshMaterial3d{asset::Handle<asset::StandardMaterial>::weak(555)},
                math::GlobalTransform::from(mirrored));
    const ExtractedFrame frame = extract();
    ASSERT_EQ(frame.draws.size(), 1u);
    EXPECT_TRUE(frame.draws[0].mirrored);
}

// The mesh entity is behind the camera and its joint is 100 units to the side, so culling by
// either position would remove it. Joints can carry vertices far from the mesh's own box, which
// makes that box useless for culling.
TEST_F(ExtractTest, SkinsGiveJointMatricesAndAreNeverCulled) {
    camera();
    const auto joint_place = math::Transform::from_translation({100, 0, 0});  // far outside the view
    const ecs::Entity joint = world.spawn(math::GlobalTransform::from(joint_place));
    const ecs::Entity skinned = cube_at({0, 0, 5});
    const glm::mat4 inverse_bind = glm::translate(glm::mat4(1.0f), glm::vec3(0, -1, 0));
    world.insert(skinned, SkinnedMesh{{joint}, std::make_shared<const std::vector<glm::mat4>>(1, inverse_bind)});
    const ExtractedFrame frame = extract();
    ASSERT_EQ(frame.joints.size(), 1u);
    // The inverse bind matrix applies first, taking a vertex into joint space, then the joint's
    // world matrix. Here the translations combine to (100, -1, 0).
    EXPECT_EQ(frame.joints[0], math::GlobalTransform::from(joint_place).matrix * inverse_bind);
    ASSERT_EQ(frame.views[0].opaque.size(), 1u);
    EXPECT_EQ(frame.draws[0].joint_count, 1u);
}

// The camera sees layers 0 and 2. The point light has no RenderLayers and counts as layer 0, the
// directional light is on 2, and the spot light on 5 is left out.
TEST_F(ExtractTest, LightsFollowLayersAndUnits) {
    const ecs::Entity view_camera = camera();
    world.insert(view_camera, RenderLayers::layer(0).with(2));
    const auto place = math::GlobalTransform::from(math::Transform::from_translation({1, 2, 3}));
    world.spawn(PointLight{.intensity = 4.0f * 3.14159265f}, place);
    const ecs::Entity hidden_light = world.spawn(SpotLight{}, place);
    world.insert(hidden_light, RenderLayers::layer(5));
    world.spawn(DirectionalLight{.illuminance = 7.0f}, place, RenderLayers::layer(2));
    const ExtractedFrame frame = extract();
    // All three lights are extracted for the frame; layers are applied only when each view picks
    // its indices.
    ASSERT_EQ(frame.lights.size(), 3u);
    std::vector<ExtractedLight::Kind> lit;
    for (uint32_t i : frame.views[0].lights) {
        lit.push_back(frame.lights[i].kind);
    }
    EXPECT_THAT(lit, ::testing::UnorderedElementsAre(ExtractedLight::Kind::Point, ExtractedLight::Kind::Directional));
    for (const ExtractedLight& light : frame.lights) {
        if (light.kind == ExtractedLight::Kind::Point) {
            // Lumens are spread over the whole sphere of 4 pi steradians, so an intensity of 4 pi
            // divided by 4 pi gives 1.
            EXPECT_NEAR(light.color.x, 1.0f, 1e-5f);  // 4 pi lumens is 1 candela
            EXPECT_EQ(light.position, glm::vec3(1, 2, 3));
        }
    }
}

// Spawns four lights beyond the limit; the view must hold exactly the maximum, neither overrunning
// it nor dropping the whole list.
TEST_F(ExtractTest, ViewLightsAreCapped) {
    camera();
    for (uint32_t i = 0; i < max_view_lights + 4; ++i) {
        world.spawn(PointLight{}, math::GlobalTransform{});
    }
    EXPECT_EQ(extract().views[0].lights.size(), max_view_lights);
}

// All four cubes share one material, so only the lightmap can decide their order. The first cube
// spawned uses the second image, which keeps spawn order from matching the expected grouping.
TEST_F(ExtractTest, OpaqueDrawsGroupByMaterialThenLightmapAndSkipUnloadedLightmaps) {
    auto& images = world.insert_resource(asset::Assets<asset::Image>{});
    asset::Image pixel;
    pixel.width = pixel.height = 1;
    pixel.bytes = {255, 255, 255, 255};
    const auto first = images.add(pixel);
    const auto second = images.add(pixel);
    // Larger than either real id, so it cannot match a stored image.
    const auto unloaded = asset::Handle<asset::Image>::weak(first.id() + second.id() + 100);
    camera();
    const ecs::Entity a = cube_at({0, 0, -5});
    const ecs::Entity b = cube_at({1, 0, -5});
    const ecs::Entity c = cube_at({-1, 0, -5});
    const ecs::Entity d = cube_at({2, 0, -5});
    world.insert(a, Lightmap{second, {0.5f, 0.0f}, {1.0f, 0.5f}, true});
    world.insert(b, Lightmap{first});
    world.insert(c, Lightmap{second});
    world.insert(d, Lightmap{unloaded});
    const ExtractedFrame frame = extract();
    std::vector<asset::AssetId> order;
    for (uint32_t index : frame.views[0].opaque) {
        order.push_back(frame.draws[index].lightmap);
    }
    // The unloaded lightmap becomes id 0, meaning the cube is still drawn but without a lightmap,
    // and sorts first. The two cubes sharing an image end up adjacent.
    EXPECT_THAT(order, ::testing::ElementsAre(0, first.id(), second.id(), second.id()));
    // Position 2 is the first of the pair sharing the second image; its rectangle packs the
    // minimum corner in xy and the maximum in zw.
    const DrawItem& rectangle = frame.draws[frame.views[0].opaque[2]];
    EXPECT_EQ(rectangle.entity, a);
    EXPECT_EQ(rectangle.lightmap_rect, glm::vec4(0.5f, 0.0f, 1.0f, 0.5f));
    EXPECT_TRUE(rectangle.lightmap_bicubic);
}

// The flat box is spawned first but has zero height, so its matrix has no inverse and it must be
// passed over for the second. No camera exists: the volume belongs to the frame, and its layer
// mask travels with it.
TEST_F(ExtractTest, TheFirstProbeBoxWithAVolumeLightsTheFrame) {
    // No image store exists in this world, so extraction can only pass the id on; it does not need
    // the voxels to be loaded.
    const auto voxels = asset::Handle<asset::Image>::weak(7);
    math::Transform flat = math::Transform::from_translation({1, 2, 3});
    flat.scale = {2, 0, 2};
    world.spawn(IrradianceVolume{voxels}, LightProbe{}, math::GlobalTransform::from(flat));
    math::Transform box = math::Transform::from_translation({1, 2, 3});
    box.scale = {2, 4, 8};
    world.spawn(IrradianceVolume{voxels, 0.5f, false}, LightProbe{glm::vec3(0.25f, 2.0f, -1.0f)},
                math::GlobalTransform::from(box), RenderLayers::layer(3));
    const ExtractedFrame frame = extract();
    ASSERT_TRUE(frame.volume.has_value());
    EXPECT_EQ(frame.volume->image, 7u);
    EXPECT_FLOAT_EQ(frame.volume->intensity, 0.5f);
    EXPECT_FALSE(frame.volume->affects_lightmapped_meshes);
    EXPECT_EQ(frame.volume->layers, RenderLayers::layer(3).mask);
    // Falloff is clamped per axis to 0..1: 0.25 stays, 2 becomes 1 and -1 becomes 0.
    EXPECT_EQ(frame.volume->falloff, glm::vec3(0.25f, 1.0f, 0.0f));  // fractions of the box
    // The box has centre (1, 2, 3) and edges (2, 4, 8), so this point is its far corner: (2-1)/2,
    // (4-2)/4 and (7-3)/8 are all 0.5. Box space therefore runs from -0.5 to 0.5 on each axis.
    const glm::vec4 corner = frame.volume->from_world * glm::vec4(2, 4, 7, 1);
    EXPECT_NEAR(corner.x, 0.5f, 1e-6f);
    EXPECT_NEAR(corner.y, 0.5f, 1e-6f);
    EXPECT_NEAR(corner.z, 0.5f, 1e-6f);
}

}  // namespace
}  // namespace engine::render
