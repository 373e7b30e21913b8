// Emitters and flashes built from the extras of spawned nodes.

#include <ostream>
#include <string>

#include "engine/base/log.hpp"
#include "engine/render/custom_shaders.hpp"
#include "tests/world/fx_app.hpp"

namespace brickfire::particles::testing {
namespace {

using SetupEmitters = FxApp;

// Repeats the runtime's seed sequence independently. The unsigned arithmetic wraps modulo 2^32,
// and from 0 the first value is the increment itself, 1013904223.
uint32_t next_seed(uint32_t seed) { return seed * 1664525u + 1013904223u; }

TEST_F(SetupEmitters, RandomStatesFollowTheSeedSequenceFromZero) {
    const Entity weapon = model("weapons/gun");
    // Has no model root above it and so no asset folder. It is spawned first, yet must not use up
    // a seed, or the first emitter's state would differ.
    const Entity orphan = world().spawn(engine::scene::GltfExtras{particle_extras("")});
    const Entity first = node(weapon, particle_extras(""));
    const Entity plain = node(weapon, R"({"other": 1})");
    const Entity second = node(weapon, particle_extras(""));
    frame();
    EXPECT_FALSE(world().has<ParticleEmitter>(orphan));
    EXPECT_FALSE(world().has<ParticleEmitter>(plain) || world().has<FlashFire>(plain));
    EXPECT_EQ(emitter(first).random_state, 1013904223u);
    // States are forced odd. Multiplier and increment are both odd, so the raw seeds alternate in
    // parity: the first is odd already, while this second one is even and is raised by 1.
    EXPECT_EQ(emitter(second).random_state, next_seed(1013904223u) | 1u);
    // Spawning the model again continues the sequence: independent generators.
    const Entity again = node(model("weapons/gun"), particle_extras(""));
    frame();
    // The sequence continues from the raw second seed, not from the odd state derived from it;
    // feeding the state back would shift this value by 1664525.
    EXPECT_EQ(emitter(again).random_state, next_seed(next_seed(1013904223u)) | 1u);
}

struct AutoplayCase {
    std::string name;
    std::string dir;
    std::string keys;
    bool plays;
};

void PrintTo(const AutoplayCase& c, std::ostream* os) { *os << c.name; }

class Autoplay : public FxApp, public ::testing::WithParamInterface<AutoplayCase> {};

// The first case meets every condition for starting without a Burst, and each of the others breaks
// exactly one of them.
TEST_P(Autoplay, OnlyLoopingAwakeMapEmittersOfVersionTwo) {
    const AutoplayCase& c = GetParam();
    const Entity emitter_node = node(
        model(c.dir), particle_extras(c.keys + R"(, "bursts": [{"time": 5, "min": 1, "max": 1}], "duration": 10)"));
    frame();
    const ParticleEmitter& e = emitter(emitter_node);
    EXPECT_EQ(e.playing, c.plays);
    EXPECT_EQ(e.restart_at_cycle_end, c.plays);
    // Counts are drawn when playback starts, one per entry of "bursts", so an emitter that never
    // started has none.
    EXPECT_EQ(e.burst_counts.size(), c.plays ? 1u : 0u);
    EXPECT_FALSE(e.flash);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Autoplay,
    ::testing::Values(
        AutoplayCase{"MapLoop", "maps/arena", R"("v": 2, "looping": true, "play_on_awake": true)", true},
        AutoplayCase{"WeaponLoop", "weapons/gun", R"("v": 2, "looping": true, "play_on_awake": true)", false},
        AutoplayCase{"ShortFolder", "maps", R"("v": 2, "looping": true, "play_on_awake": true)", false},
        AutoplayCase{"NotLooping", "maps/arena", R"("v": 2, "play_on_awake": true)", false},
        AutoplayCase{"NotAwake", "maps/arena", R"("v": 2, "looping": true)", false},
        AutoplayCase{"VersionOne", "maps/arena", R"("v": 1, "looping": true, "play_on_awake": true)", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(SetupEmitters, FlashesNeedNoAssetFolderAndHaveAMinimumTime) {
    // Stands alone without a model root. A flash is still set up there, whereas an emitter would
    // be skipped.
    const Entity loose = world().spawn(engine::scene::GltfExtras{flash_extras(0.005f)});
    const Entity both = node(model("weapons/gun"),
                             R"({"flash_fire": {"time": 0.5, "object": "Muzzle"}, "particle_texture": "f.png",
                                 "particle": {"life": 1, "size": 1, "color": [1, 1, 1, 1], "tiles": [1, 1],
                                 "row": 0, "single_row": true}})");
    frame();
    const FlashFire* flash = world().get<FlashFire>(loose);
    ASSERT_NE(flash, nullptr);
    // The 0.005 s from the definition is raised to the minimum of 0.02 s.
    EXPECT_FLOAT_EQ(flash->time, 0.02f);
    // Zero remaining time means idle: set-up alone does not fire a flash.
    EXPECT_EQ(flash->remaining, 0.0f);
    EXPECT_FALSE(world().has<ParticleEmitter>(loose));
    ASSERT_TRUE(world().has<FlashFire>(both));
    EXPECT_EQ(world().get<FlashFire>(both)->object, "Muzzle");
    EXPECT_TRUE(world().has<ParticleEmitter>(both));
}

// A name with a path in it is refused with a warning that quotes it. The emitter is still created,
// only without a texture, so one bad name does not cost the model its effect.
TEST_F(SetupEmitters, TextureNamesAreSingleFileNamesInTheModelFolder) {
    engine::log::Capture capture;
    const Entity gun = model("weapons/gun");
    const Entity good = node(gun, particle_extras("", "fire.png"));
    const Entity escaping = node(gun, particle_extras("", "../../secret.png"));
    const Entity absolute = node(gun, particle_extras("", "/etc/fire.png"));
    frame();
    EXPECT_FALSE(emitter(good).texture.is_none());
    EXPECT_TRUE(emitter(escaping).texture.is_none());
    EXPECT_TRUE(emitter(absolute).texture.is_none());
    EXPECT_TRUE(capture.contains(engine::log::Level::warn, "\"../../secret.png\""));
    EXPECT_TRUE(capture.contains(engine::log::Level::warn, "\"/etc/fire.png\""));
}

TEST_F(SetupEmitters, ExtrasAreReadOnceWhenTheyAppear) {
    const Entity gun = model("weapons/gun");
    const Entity emitter_node = node(gun, particle_extras(""));
    frame();
    const uint32_t state = emitter(emitter_node).random_state;
    // A marker value that set-up would overwrite if it read the extras again. Nothing fires the
    // emitter, so no random draw changes the state either.
    world().get_mut<ParticleEmitter>(emitter_node)->random_state = 7;
    frame();
    EXPECT_EQ(emitter(emitter_node).random_state, 7u);
    // Makes sure that the marker differs from the state given at set-up; otherwise the check above
    // could not detect a second reading.
    EXPECT_NE(state, 7u);
}

TEST_F(SetupEmitters, RegisteringTwiceInOneSceneAddsTheRuntimeOnceWithItsShaders) {
    // The fixture registered it already.
    add_particle_systems(world());
    const std::vector<std::string> order = world().res_mut<engine::app::Schedules>().get<scene::Update>()->order();
    // The whole list is compared, so a second registration would show as repeated names. The order
    // matters too: emitters set up in a frame can receive that frame's Burst, new particles are
    // moved in the frame that emits them, and batches are built from positions already updated.
    EXPECT_EQ(order,
              (std::vector<std::string>{"setup_particle_emitters", "fire_bursts", "expire_flashes", "emit_particles",
                                        "update_particles", "build_particle_batches", "trace_fx_visibility"}));
    const auto& shaders = world().res<engine::render::CustomShaders>().fragments;
    for (std::string_view name : {additive_shader, alpha_shader, multiply_shader}) {
        // Stops before the lookup below, which needs the entry to exist.
        ASSERT_TRUE(shaders.contains(std::string(name))) << name;
        EXPECT_EQ(shaders.at(std::string(name)).front(), 0x07230203u) << "SPIR-V magic of " << name;
    }
}

}  // namespace
}  // namespace brickfire::particles::testing
