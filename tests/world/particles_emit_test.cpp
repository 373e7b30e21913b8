// Emission: cycles, bursts, rate, the particle limit, start values, materials and layers.

#include <cmath>
#include <ostream>
#include <string>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw_components.hpp"
#include "tests/world/fx_app.hpp"

namespace brickfire::particles::testing {
namespace {

using engine::asset::AlphaMode;

// Base for the plain and the parameterised emission tests. The usual path is to build a model with
// an emitter node, send a burst, run frames and then read the particle entities.
class Emission : public FxApp {
protected:
    // An emitter on a weapon model, started by a Burst in the first frame.
    Entity burst_emitter(const std::string& keys) {
        // The emitter hangs below the model, and the burst names the model, not the emitter; the
        // start is acted on only when the next frame runs.
        const Entity gun = model("weapons/gun");
        const Entity emitter_node = node(gun, particle_extras(keys));
        burst(gun);
        return emitter_node;
    }
    // The entity must carry a Particle, as the pointer is not checked.
    const Particle& particle(Entity entity) { return *world().get<Particle>(entity); }
};

// Frames last 1/16 s, which floats hold exactly, so the eighth frame lands on 0.5 without
// rounding. The second firing comes there, and the twelve frames after it run past the cycle's end
// without a third.
TEST_F(Emission, RepeatedBurstFiresAtItsIntervalAndCyclesOnly) {
    burst_emitter(
        R"("v": 2, "duration": 1, "bursts": [{"time": 0, "min": 3, "max": 3, "cycles": 2, "interval": 0.5}])");
    frame(0.0625);
    EXPECT_EQ(particle_count(), 3u);
    frames(6, 0.0625);
    EXPECT_EQ(particle_count(), 3u);
    frame(0.0625);  // the window reaches 0.5
    EXPECT_EQ(particle_count(), 6u);
    frames(12, 0.0625);
    EXPECT_EQ(particle_count(), 6u);
}

// The end of a frame's window counts as inside it: after two frames the time is exactly 0.125 and
// the burst fires. The third frame shows that the same moment does not count again for the next
// window.
TEST_F(Emission, BurstFiresInTheFrameWhoseWindowReachesIt) {
    burst_emitter(R"("v": 2, "duration": 1, "bursts": [{"time": 0.125, "min": 2, "max": 2}])");
    frame(0.0625);
    EXPECT_EQ(particle_count(), 0u);
    frame(0.0625);
    EXPECT_EQ(particle_count(), 2u);
    frame(0.0625);
    EXPECT_EQ(particle_count(), 2u);
}

// 4 per second over 0.125 s is half a particle a frame. The sum runs 0.5, 1, 1.5, 2, and whole
// particles are taken out as they come up, so the counts are 0, 1, 1, 2 and nothing is left over.
TEST_F(Emission, RateKeepsTheFractionForLaterFrames) {
    const Entity emitter_node = burst_emitter(R"("v": 2, "duration": 10, "rate": 4)");
    std::vector<size_t> counts;
    for (int i = 0; i < 4; ++i) {
        frame(0.125);
        counts.push_back(particle_count());
    }
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 1, 2}));
    EXPECT_FLOAT_EQ(emitter(emitter_node).rate_accumulator, 0.0f);
}

// This emitter starts by itself and needs no burst. Fifteen frames reach 0.9375; the longer one
// gives 1.0625, which is past the duration of 1, so the new cycle starts at 0.0625 rather than 0.
TEST_F(Emission, LoopingCycleCarriesTheOverflowAndClearsBurstCounts) {
    const Entity emitter_node = node(
        model("maps/arena"),
        particle_extras(
            R"("v": 2, "looping": true, "play_on_awake": true, "duration": 1, "bursts": [{"time": 0, "min": 1, "max": 1}])"));
    frames(15, 0.0625);
    EXPECT_EQ(particle_count(), 1u);
    EXPECT_FLOAT_EQ(emitter(emitter_node).time, 0.9375f);
    frame(0.125);
    EXPECT_TRUE(emitter(emitter_node).playing);
    EXPECT_FLOAT_EQ(emitter(emitter_node).time, 0.0625f);
    // The count goes back to 0 so that the burst is free to fire again in the new cycle.
    EXPECT_EQ(emitter(emitter_node).burst_counts, std::vector<uint32_t>{0});
    frame(0.0625);  // the burst at 0 lies before this window: not fired in this cycle
    EXPECT_EQ(particle_count(), 1u);
}

// The looping key is set, yet an emitter started by a burst plays a single cycle. Three frames
// make 0.375 s, and the 0.125 beyond the duration stays in its time after it stops.
TEST_F(Emission, OneShotCycleStopsAtItsEnd) {
    const Entity emitter_node = burst_emitter(R"("v": 2, "duration": 0.25, "looping": true)");
    frames(3, 0.125);
    EXPECT_FALSE(emitter(emitter_node).playing);
    EXPECT_FLOAT_EQ(emitter(emitter_node).time, 0.125f);
}

// With no "v" key the version is 0, and then rate and bursts are ignored: a start gives one
// particle and the emitter stops.
TEST_F(Emission, VersionBelowTwoEmitsOneParticleAndStops) {
    const Entity emitter_node = burst_emitter(R"("rate": 100, "bursts": [{"time": 0, "min": 5, "max": 5}])");
    frames(3);
    EXPECT_EQ(particle_count(), 1u);
    EXPECT_FALSE(emitter(emitter_node).playing);
}

TEST_F(Emission, LiveParticleLimitDropsWhatItHoldsBack) {
    auto settings = std::make_shared<const ParticleSettings>();
    // Leaves exactly one free place below the limit. The fillers name no emitter, so they cannot
    // be mistaken for particles of the first one below.
    for (size_t i = 0; i + 1 < max_live_particles; ++i) {
        world().spawn(Particle{.settings = settings});
    }
    const Entity gun = model("weapons/gun");
    const std::string five = R"("v": 2, "bursts": [{"time": 0, "min": 5, "max": 5}])";
    const Entity first = node(gun, particle_extras(five));
    node(gun, particle_extras(five));
    burst(gun);
    frame();
    ASSERT_EQ(particle_count(), max_live_particles);
    size_t from_first = 0;
    for (Entity p : particles()) {
        from_first += particle(p).emitter == first ? 1 : 0;
    }
    // The two emitters ask for ten particles. The first takes the only place, and its other four
    // and all five of the second are dropped.
    EXPECT_EQ(from_first, 1u);
    frame();
    EXPECT_EQ(particle_count(), max_live_particles);
}

TEST_F(Emission, StartValuesComeFromTheEmittersGeneratorInOrder) {
    // The first emitter of a scene starts from 1013904223; its first four draws (life, speed,
    // size, colour) are 0.95325, 0.47702, 0.01790 and 0.63347.
    burst_emitter(R"("life_range": [0, 1], "speed_range": [0, 2], "size_range": [0, 10],
                     "color_range": [[0, 0, 0, 0], [1, 1, 1, 1]])");
    frame();
    ASSERT_EQ(particle_count(), 1u);
    const Particle& p = particle(particles()[0]);
    // Each value is low + draw * (high - low), so the draw order is part of the result: speed is
    // 0.47702 * 2 = 0.95404 and size 0.0179 * 10 = 0.179. Swapping two draws in the emission code
    // would break these numbers.
    EXPECT_FLOAT_EQ(p.life, 0.95325f);
    EXPECT_FLOAT_EQ(p.velocity.z, 0.95404f);
    EXPECT_FLOAT_EQ(p.size, 0.179f);
    // One draw serves all four channels, so a colour lies on the straight line between the two
    // ends of its range.
    EXPECT_FLOAT_EQ(p.start_colour.g, 0.63347f);
    EXPECT_EQ(p.age, 0.0f);
}

// The whole range lies below the minimum, so whatever is drawn, the life must come out as 0.01.
TEST_F(Emission, ShortLifeIsRaisedToTheMinimum) {
    burst_emitter(R"("life_range": [-1, 0.001])");
    frame();
    EXPECT_FLOAT_EQ(particle(particles()[0]).life, 0.01f);
}

// A shape type that starts particles at the full radius, with a mark for those that must also lie
// in a plane.
struct ShapeCase {
    std::string name;
    int type;
    bool flat;  // stays in the local XY plane
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeSurfaces : public Emission, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeSurfaces, StartOnTheSurfaceAndLeaveStraightOut) {
    // Version 2 is needed for the burst of 20, and the fixed speed range makes every velocity 3
    // long. The type number is spliced in between two raw strings.
    burst_emitter(R"("v": 2, "speed_range": [3, 3], "bursts": [{"time": 0, "min": 20, "max": 20}],
                     "shape": {"type": )" +
                  std::to_string(GetParam().type) + R"(, "radius": 2})");
    frame();
    ASSERT_EQ(particle_count(), 20u);
    for (Entity e : particles()) {
        const Particle& p = particle(e);
        EXPECT_NEAR(glm::length(p.position), 2.0f, 1e-5f);
        EXPECT_NEAR(glm::length(p.velocity), 3.0f, 1e-5f);
        // The cosine between start position and velocity must be 1: the particle moves straight
        // away from the centre, not inwards or along the surface.
        EXPECT_NEAR(glm::dot(glm::normalize(p.position), glm::normalize(p.velocity)), 1.0f, 1e-5f);
        if (GetParam().flat) {
            EXPECT_EQ(p.position.z, 0.0f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShapeSurfaces,
                         ::testing::Values(ShapeCase{"SphereSurface", 1, false}, ShapeCase{"CircleEdge", 11, true}),
                         [](const auto& info) { return info.param.name; });

// Type 5 selects no start shape, so its radius of 3 has no effect and the particle leaves as if no
// shape were given.
TEST_F(Emission, UnknownShapeLeavesFromTheOriginAlongZ) {
    burst_emitter(R"("speed_range": [1, 1], "shape": {"type": 5, "radius": 3})");
    frame();
    const Particle& p = particle(particles()[0]);
    EXPECT_EQ(p.position, glm::vec3(0.0f));
    EXPECT_EQ(p.velocity, glm::vec3(0, 0, 1));
}

// Positions spread along X up to the radius on either side. The mirrored X also applies to the
// additional velocity, where 2 becomes -2, and that velocity is kept apart from the start velocity
// along Y.
TEST_F(Emission, LineShapeNegatesXAndLeavesAlongY) {
    burst_emitter(R"("v": 2, "speed_range": [1, 1], "bursts": [{"time": 0, "min": 10, "max": 10}],
                     "shape": {"type": 12, "radius": 1}, "velocity": {"x": [2, 2], "y": [0, 0], "z": [0, 0]})");
    frame();
    for (Entity e : particles()) {
        const Particle& p = particle(e);
        EXPECT_LE(std::fabs(p.position.x), 1.0f);
        EXPECT_EQ(p.velocity, glm::vec3(0, 1, 0));
        EXPECT_EQ(p.extra_velocity, glm::vec3(-2, 0, 0));
        EXPECT_FALSE(p.extra_velocity_in_world);
    }
}

TEST_F(Emission, LocalParticlesFollowTheEmitterAndWorldParticlesDoNot) {
    const Entity gun = model("weapons/gun", {1, 2, 3});
    const Entity local = node(gun, particle_extras(R"("speed_range": [1, 1])"));
    engine::math::Transform turned;
    // A quarter turn about Y takes local +Z to +X, so the world particle must move along X.
    turned.rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    node(gun, particle_extras(R"("speed_range": [1, 1], "world": true)"), "w", turned);
    frame();  // world placements propagated
    burst(gun);
    frame();
    ASSERT_EQ(particle_count(), 2u);
    for (Entity e : particles()) {
        const Particle& p = particle(e);
        EXPECT_EQ(world().get<engine::math::Transform>(e)->translation, glm::vec3(1, 2, 3));
        EXPECT_EQ(world().get<engine::math::Transform>(e)->scale, glm::vec3(0));
        // Only a particle in the emitter's own space keeps a link to it, with position and
        // velocity left local. One in world space has no emitter, and its placement is worked out
        // once, at its start; the turn brings rounding, hence the tolerances.
        if (p.emitter) {
            EXPECT_EQ(*p.emitter, local);
            EXPECT_EQ(p.position, glm::vec3(0));
            EXPECT_EQ(p.velocity, glm::vec3(0, 0, 1));
        } else {
            EXPECT_EQ(p.position, glm::vec3(1, 2, 3));
            EXPECT_NEAR(p.velocity.x, 1.0f, 1e-6f);
            EXPECT_NEAR(p.velocity.z, 0.0f, 1e-6f);
        }
    }
}

// Extra emitter keys with the blend mode and the shader that must follow from them.
struct BlendCase {
    std::string name;
    std::string keys;
    AlphaMode mode;
    std::string_view shader;
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class Blending : public Emission, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(Blending, PicksTheBlendModeOfTheParticleMaterial) {
    burst_emitter(GetParam().keys);
    frame();
    ASSERT_EQ(particle_count(), 1u);
    const Entity e = particles()[0];
    EXPECT_EQ(particle(e).blend, GetParam().mode);
    EXPECT_EQ(particle(e).texture, world().get<ParticleEmitter>(*particle(e).emitter)->texture);
    EXPECT_EQ(particle(e).look.colour, glm::vec4(0));
    // Drawn through its batch only, and nothing shows before its first update.
    EXPECT_FALSE(world().has<engine::render::Mesh3d>(e));
    EXPECT_EQ(world().get<engine::math::Transform>(e)->scale, glm::vec3(0));
    EXPECT_TRUE(batches().empty());
    // No batch is built before this point. The camera and one more frame bring the particle into
    // view, and the mode it stored at its start must reach the batch and its material.
    camera();
    frame();
    ASSERT_EQ(batches().size(), 1u);
    // The query takes in only batches that carry a material, and the count of one was asserted
    // before it.
    for (auto [entity, batch, material] : world().query<ParticleBatch, engine::render::CustomMaterial3d>()) {
        EXPECT_EQ(batch.blend, GetParam().mode);
        EXPECT_EQ(material.alpha_mode, GetParam().mode);
        EXPECT_EQ(material.shader, GetParam().shader);
        // Both sides are drawn, so a quad does not vanish when its back faces the camera.
        EXPECT_FALSE(material.cull_back_faces);
        EXPECT_EQ(material.textures[0], particle(e).texture);
    }
}

// Blend names match by exact case: "Alpha" is not "alpha" and falls back to additive, as do a
// missing render record and one without a blend.
INSTANTIATE_TEST_SUITE_P(
    Cases, Blending,
    ::testing::Values(BlendCase{"NoRender", "", AlphaMode::Add, additive_shader},
                      BlendCase{"Alpha", R"("render": {"blend": "alpha"})", AlphaMode::Blend, alpha_shader},
                      BlendCase{"CapitalAlpha", R"("render": {"blend": "Alpha"})", AlphaMode::Add, additive_shader},
                      BlendCase{"Multiply", R"("render": {"blend": "mul"})", AlphaMode::Multiply, multiply_shader},
                      BlendCase{"Empty", R"("render": {})", AlphaMode::Add, additive_shader}),
    [](const auto& info) { return info.param.name; });

// The arm's layers 2 and 3 replace the gun's layer 1 instead of adding to it, which gives 0b1100.
// Without layers on any ancestor the particle lands on layer 0, mask 0b1. The list also relies on
// particles coming in the order their models were made.
TEST_F(Emission, ParticlesTakeTheLayersOfTheNearestAncestorWithAny) {
    const Entity gun = model("weapons/gun");
    world().insert(gun, engine::render::RenderLayers::layer(1));
    const Entity arm = node(gun, "{}", "arm");
    world().insert(arm, engine::render::RenderLayers::layer(2).with(3));
    node(arm, particle_extras(""));
    const Entity bare = model("weapons/other");
    node(bare, particle_extras(""));
    burst(gun);
    burst(bare);
    frame();
    std::vector<uint64_t> masks;
    for (Entity e : particles()) {
        masks.push_back(world().get<engine::render::RenderLayers>(e)->mask);
    }
    EXPECT_EQ(masks, (std::vector<uint64_t>{0b1100, 0b1}));
}

TEST_F(Emission, TraceSwitchedOnByAnEmptyValue) {
    env::set("BKFR_TRACE_FX", "");
    // The capture has to be open before the frame runs, because the line is written while
    // emitting.
    engine::log::Capture capture;
    burst_emitter(R"("render": {"blend": "alpha"})");
    frame();
    // The text is matched literally, so number format and field order count. The model has no
    // layers of its own, which shows as layer 0.
    EXPECT_TRUE(capture.contains(engine::log::Level::info,
                                 "fx emit 1 at [0.00, 0.00, 0.00] layer RenderLayers([0]) flash=None "
                                 "blend=Some(\"alpha\")"));
}

// The quad is a unit square around the origin, so scaling by a particle's size gives its edge
// length directly. The second frame must find the same handle; a new mesh each frame would pile up
// assets.
TEST_F(Emission, QuadIsMadeOnceAndKept) {
    frame();
    ASSERT_NE(world().resource<ParticleQuad>(), nullptr);
    const auto quad = world().res<ParticleQuad>().mesh;
    const auto* mesh = world().res<engine::asset::Assets<engine::asset::Mesh>>().get(quad);
    ASSERT_NE(mesh, nullptr);
    const auto box = mesh->compute_aabb();
    EXPECT_EQ(box->min, glm::vec3(-0.5f, -0.5f, 0));
    EXPECT_EQ(box->max, glm::vec3(0.5f, 0.5f, 0));
    frame();
    EXPECT_EQ(world().res<ParticleQuad>().mesh, quad);
}

}  // namespace
}  // namespace brickfire::particles::testing
