// Batches: live particles grouped by texture, blend mode and render layers into one mesh each,
// with the quads, frames and colours their particles show.

#include <ostream>
#include <string>

#include "engine/render/camera.hpp"
#include "engine/render/draw_components.hpp"
#include "tests/world/fx_app.hpp"

namespace brickfire::particles::testing {
namespace {

using engine::render::RenderLayers;

class Batches : public FxApp {
protected:
    Batches() { camera(); }
    // A weapon model on `layer` with one emitter per entry of `emitters` (extras keys, texture).
    Entity gun(const std::vector<std::pair<std::string, std::string>>& emitters, unsigned layer = 0,
               glm::vec3 at = glm::vec3(0.0f)) {
        const Entity root = model("weapons/gun", at);
        world().insert(root, RenderLayers::layer(layer));
        for (const auto& [keys, texture] : emitters) {
            node(root, particle_extras(keys, texture));
        }
        return root;
    }
    const engine::asset::Mesh& mesh_of(const ParticleBatch& batch) {
        return *world().res<engine::asset::Assets<engine::asset::Mesh>>().get(batch.mesh);
    }
};

struct GroupingCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> first;   // emitters of a gun on layer 0
    std::vector<std::pair<std::string, std::string>> second;  // emitters of a gun on `second_layer`
    unsigned second_layer;
    size_t batches;
};

void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.name; }

class Grouping : public Batches, public ::testing::WithParamInterface<GroupingCase> {};

TEST_P(Grouping, OneBatchPerTextureBlendAndLayers) {
    const GroupingCase& c = GetParam();
    burst(gun(c.first));
    burst(gun(c.second, c.second_layer));
    frame();
    ASSERT_EQ(particle_count(), c.first.size() + c.second.size());
    EXPECT_EQ(batches().size(), c.batches);
    EXPECT_EQ(batched_vertices(), 4 * particle_count());
    for (auto [entity, batch, layers, mesh] : world().query<ParticleBatch, RenderLayers, engine::render::Mesh3d>()) {
        EXPECT_EQ(layers.mask, batch.layers);
        EXPECT_EQ(mesh.mesh, batch.mesh);
    }
}

const std::string alpha = R"("render": {"blend": "alpha"})";

INSTANTIATE_TEST_SUITE_P(
    Cases, Grouping,
    ::testing::Values(GroupingCase{"SharedTexture", {{"", "fire.png"}, {"", "fire.png"}}, {{"", "fire.png"}}, 0, 1},
                      GroupingCase{"TwoTextures", {{"", "fire.png"}, {"", "smoke.png"}}, {{"", "smoke.png"}}, 0, 2},
                      GroupingCase{"SharedTextureTwoBlends", {{"", "fire.png"}, {alpha, "fire.png"}}, {}, 0, 2},
                      GroupingCase{"SharedTextureTwoLayerSets", {{"", "fire.png"}}, {{"", "fire.png"}}, 1, 2}),
    [](const auto& info) { return info.param.name; });

TEST_F(Batches, QuadCornersFrameAndColourFollowTheParticle) {
    const Entity root =
        gun({{R"("life": 1, "size": 2, "tiles": [4, 2], "color": [1, 1, 1, 1])", "fire.png"}}, 0, {1, 0, 0});
    frame(0.0);  // world placements propagated
    burst(root);
    frames(2, 0.25);
    ASSERT_EQ(batches().size(), 1u);
    const engine::asset::Mesh& mesh = mesh_of(*batches()[0]);
    ASSERT_EQ(mesh.vertex_count(), 4u);
    // Facing the camera on +Z: the quad's corners in its own order, edge 2, around the particle.
    EXPECT_EQ(mesh.positions, (std::vector<glm::vec3>{{0, -1, 0}, {2, -1, 0}, {2, 1, 0}, {0, 1, 0}}));
    // Frame 4 of 8 at half its life: row 1, column 0 of the sheet.
    EXPECT_EQ(mesh.uv0, (std::vector<glm::vec2>{{0, 1}, {0.25f, 1}, {0.25f, 0.5f}, {0, 0.5f}}));
    for (const glm::vec4& colour : mesh.colors) {
        EXPECT_EQ(colour, glm::vec4(1, 1, 1, 0.5f));  // faded over its life
    }
    EXPECT_EQ(std::get<std::vector<uint32_t>>(mesh.indices), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(Batches, BlendedParticlesAreOrderedFarthestFirst) {
    // Two emitters at different depths in front of the camera at z = 10; the nearer one first.
    const Entity root = gun({});
    engine::math::Transform near_place = engine::math::Transform::from_translation({0, 0, 5});
    engine::math::Transform far_place = engine::math::Transform::from_translation({0, 0, -5});
    node(root, particle_extras(R"("life": 10, "render": {"blend": "alpha"})"), "near", near_place);
    node(root, particle_extras(R"("life": 10, "render": {"blend": "alpha"})"), "far", far_place);
    burst(root);
    frame();
    ASSERT_EQ(batches().size(), 1u);
    const engine::asset::Mesh& mesh = mesh_of(*batches()[0]);
    ASSERT_EQ(mesh.vertex_count(), 8u);
    EXPECT_FLOAT_EQ(mesh.positions[0].z, -5.0f);
    EXPECT_FLOAT_EQ(mesh.positions[4].z, 5.0f);
}

TEST_F(Batches, HiddenParticlesAreLeftOut) {
    burst(gun({{R"("life": 10)", "fire.png"}, {R"("life": 10)", "fire.png"}}));
    frame();
    ASSERT_EQ(particle_count(), 2u);
    world().insert(particles()[0], engine::math::Visibility::Hidden);
    frames(2);  // propagated, then batched
    EXPECT_EQ(batched_vertices(), 4u);
}

TEST_F(Batches, BatchGoesWhenItsParticlesEnd) {
    burst(gun({{R"("life": 0.1)", "fire.png"}}));
    frame();
    ASSERT_EQ(batches().size(), 1u);
    const auto mesh = batches()[0]->mesh.as_weak();
    frames(8);
    EXPECT_EQ(particle_count(), 0u);
    EXPECT_TRUE(batches().empty());
    EXPECT_EQ(world().res<engine::asset::Assets<engine::asset::Mesh>>().get(mesh), nullptr);
}

}  // namespace
}  // namespace brickfire::particles::testing
