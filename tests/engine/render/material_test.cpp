// Custom materials and skinning, drawn through the render plugin.

#include <cstring>

#include "engine/base/log.hpp"
#include "engine/render/custom_shaders.hpp"
#include "engine/render/shapes.hpp"
#include "render_app.hpp"
#include "tests/engine/render/test_shaders.hpp"

namespace engine::render::testing {
namespace {

// Builds entities that carry a CustomMaterial3d in place of the standard material component, so
// what they draw depends on the shader registered under the material's name.
class CustomMaterialTest : public RenderApp {
protected:
    CustomMaterial3d tint(glm::vec4 color, std::string shader = "test::tint") {
        CustomMaterial3d material;
        material.shader = std::move(shader);
        // The uniform is an untyped byte block, here the 16 bytes of one vec4; its size and layout
        // have to match what the shader declares.
        material.uniform.resize(sizeof(color));
        std::memcpy(material.uniform.data(), &color, sizeof(color));
        return material;
    }
    // A 2x2 quad at the origin covers the centre pixel, which is the one these tests read.
    ecs::Entity quad(CustomMaterial3d material, glm::vec3 at = {0, 0, 0}) {
        const auto placed = math::Transform::from_translation(at);
        return world().spawn(Mesh3d{add(rectangle(2, 2))}, std::move(material), placed,
                             math::GlobalTransform::from(placed));
    }
};

TEST_F(CustomMaterialTest, DrawsWithItsUniformAndTextures) {
    world().res_mut<CustomShaders>().add("test::tint", test_shaders::tint_frag());
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    CustomMaterial3d material = tint({0.0f, 1.0f, 1.0f, 1.0f});
    asset::Image half_red;
    half_red.width = half_red.height = 1;
    // Keeps 128 as 128/255 = 0.502 when sampled. Marked as sRGB it would decode to about 0.216,
    // and the target would read 128 instead of 188.
    half_red.srgb = false;
    half_red.bytes = {255, 128, 0, 255};
    material.textures[0] = add(half_red);
    quad(material);
    frames();
    // (0, 1, 1) x (1, 0.502, 0) = (0, 0.502, 0) linear, 188 once sRGB-encoded.
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 188, 0, 255}));
}

TEST_F(CustomMaterialTest, UnregisteredShaderIsSkippedWithOneWarning) {
    log::Capture capture;
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    quad(tint({1, 1, 1, 1}, "test::missing"));
    // Several frames are needed, since a warning repeated per frame would look the same as a
    // single one after just one frame.
    frames(3);
    EXPECT_TRUE(near_rgba(at(32, 32), {0, 0, 0, 255}));
    size_t warnings = 0;
    // Counts only messages naming the shader, so unrelated log output cannot disturb the result.
    for (const auto& record : capture.records()) {
        warnings += record.text.find("test::missing") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1u);
}

class SkinningTest : public RenderApp {};

TEST_F(SkinningTest, MeshFollowsItsJoints) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    // A 1x1 quad whose left edge follows joint 0 and right edge joint 1.
    asset::Mesh mesh = rectangle(1, 1);
    // Each vertex gives full weight to one joint, so an edge moves rigidly with its joint and the
    // area between stretches. Joints and weights need one entry per position.
    for (const glm::vec3& p : mesh.positions) {
        mesh.joints.push_back(p.x < 0 ? glm::u16vec4(0, 0, 0, 0) : glm::u16vec4(1, 0, 0, 0));
        mesh.weights.emplace_back(1, 0, 0, 0);
    }
    auto joint = [&](glm::vec3 at) {
        const auto placed = math::Transform::from_translation(at);
        return world().spawn(placed, math::GlobalTransform::from(placed));
    };
    // Both joints start at the origin and the inverse bind matrices are identity, so the first
    // frame shows the quad unchanged, from x = -0.5 to 0.5.
    const ecs::Entity left = joint({0, 0, 0});
    const ecs::Entity right = joint({0, 0, 0});
    // The entity's own transform must not move skinned vertices.
    const ecs::Entity skinned = object(add(mesh), unlit({1, 1, 1, 1}), math::Transform::from_translation({5, 5, 0}));
    world().insert(skinned,
                   SkinnedMesh{{left, right}, std::make_shared<const std::vector<glm::mat4>>(2, glm::mat4(1.0f))});
    frames();
    EXPECT_TRUE(near_rgba(at(32, 32), {255, 255, 255, 255}));
    EXPECT_TRUE(near_rgba(at(50, 32), {0, 0, 0, 255}));
    // Pull the right edge out by 1.5 m: the quad now reaches x = 2.
    world().get_mut<math::Transform>(right)->translation = {1.5f, 0, 0};
    // Only the local Transform was changed, so this also relies on the frame propagating it to
    // GlobalTransform before joint matrices are built.
    frames();
    EXPECT_TRUE(near_rgba(at(50, 32), {255, 255, 255, 255}));
    // Left of the quad, and still black because the left joint did not move: the mesh stretched
    // rather than shifted or grew both ways.
    EXPECT_TRUE(near_rgba(at(20, 32), {0, 0, 0, 255}));
}

}  // namespace
}  // namespace engine::render::testing
