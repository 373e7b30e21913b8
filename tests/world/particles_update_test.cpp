// Motion and looks of live particles.

#include <cmath>
#include <ostream>
#include <string>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "tests/world/fx_app.hpp"

namespace brickfire::particles::testing {
namespace {

using engine::math::Transform;

// Follows a single particle through its life. Attached particles keep position and velocity in the
// emitter's axes, while the Transform read by placed() is in world space, so the two differ once
// the gun is moved or turned.
class ParticleMotion : public FxApp {
protected:
    // A camera and one emitter on a weapon model, placed; a Burst is queued for the next frame.
    Entity one_particle(const std::string& keys, glm::vec3 at = glm::vec3(0.0f)) {
        camera();
        gun = model("weapons/gun", at);
        const Entity emitter_node = node(gun, particle_extras(keys));
        // A step of zero length sets up the emitter and the world placements without advancing any
        // clock, so the test's first own frame starts from age 0.
        frame(0.0);
        burst(gun);
        return emitter_node;
    }
    // Null when no particle is alive; look() dereferences the result unchecked. Fetch it again
    // after each frame, since the particle may have ended meanwhile.
    const Particle* first() {
        for (auto [entity, particle] : world().query<Particle>()) {
            return &particle;
        }
        return nullptr;
    }
    Entity first_entity() { return particles().at(0); }
    const Transform& placed() { return *world().get<Transform>(first_entity()); }
    const ParticleLook& look() { return first()->look; }

    Entity gun;
};

// Builds its model directly because one_particle would add a camera. The particle is still
// emitted; only its ageing and motion wait for a camera.
TEST_F(ParticleMotion, NothingChangesWithoutACamera) {
    const Entity gun_root = model("weapons/gun");
    node(gun_root, particle_extras(R"("speed_range": [1, 1], "life": 0.1)"));
    burst(gun_root);
    frames(20);
    ASSERT_EQ(particle_count(), 1u);
    EXPECT_EQ(first()->age, 0.0f);
    EXPECT_EQ(first()->position, glm::vec3(0));
}

TEST_F(ParticleMotion, AgesMovesAndEndsWithItsQuad) {
    one_particle(R"("life": 0.5, "speed_range": [2, 2])", {1, 0, 0});
    frame(0.125);
    // Emitted and moved in the same frame.
    EXPECT_FLOAT_EQ(first()->age, 0.125f);
    // Speed 2 for 0.125 s. The local position lacks the gun's offset of 1 along X, which appears
    // only in the world translation.
    EXPECT_FLOAT_EQ(first()->position.z, 0.25f);
    EXPECT_EQ(placed().translation, glm::vec3(1, 0, 0.25f));
    EXPECT_EQ(batched_vertices(), 4u);
    // Brings the age to 4 x 0.125 = 0.5, exactly the life: a particle ends on reaching it, not
    // only after passing it.
    frames(3, 0.125);
    EXPECT_EQ(particle_count(), 0u);
    EXPECT_TRUE(batches().empty());
}

struct GravityCase {
    std::string name;
    float gravity;
    float expected_vy;
};

void PrintTo(const GravityCase& c, std::ostream* os) { *os << c.name; }

class Gravity : public ParticleMotion, public ::testing::WithParamInterface<GravityCase> {};

TEST_P(Gravity, PullsAtEarthGravityWhateverTheMap) {
    one_particle(R"("life": 10, "world": true, "gravity": )" + std::to_string(GetParam().gravity));
    frames(4, 0.25);
    // Four steps of 0.25 s make one second, so the speed equals the acceleration: 9.81 times the
    // factor, with a negative factor pushing upwards.
    EXPECT_NEAR(first()->velocity.y, GetParam().expected_vy, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Gravity,
                         ::testing::Values(GravityCase{"Down", 1.0f, -9.81f}, GravityCase{"Up", -1.0f, 9.81f}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ParticleMotion, AttachedParticleFeelsGravityInTheEmittersAxes) {
    camera();
    engine::math::Transform upside_down;
    // Half a turn about X makes the gun's +Y point down in the world. Falling then means a
    // positive local velocity but a negative world height.
    upside_down.rotation = glm::angleAxis(glm::radians(180.0f), glm::vec3(1, 0, 0));
    gun = world().spawn(AssetDir{"weapons/gun"}, upside_down);
    node(gun, particle_extras(R"("life": 10, "gravity": 1)"));
    frame(0.0);  // world placements propagated
    burst(gun);
    frames(2, 0.25);
    EXPECT_GT(first()->velocity.y, 0.0f);
    EXPECT_LT(placed().translation.y, 0.0f);
}

TEST_F(ParticleMotion, AttachedParticleEndsWhenItsEmitterGoes) {
    // Without "world" the particle is attached. Its 10 s life is far from over, so only the loss
    // of the emitter can end it.
    const Entity emitter_node = one_particle(R"("life": 10)");
    frame();
    ASSERT_EQ(particle_count(), 1u);
    world().despawn(emitter_node);
    frame();
    EXPECT_EQ(particle_count(), 0u);
    EXPECT_TRUE(batches().empty());
}

TEST_F(ParticleMotion, FadeOfOldDefinitionsAndColourCurve) {
    one_particle(R"("life": 1, "color": [1, 1, 1, 1])");
    frame(0.25);
    // A definition without "v" fades linearly with age: 1 - 0.25/1 = 0.75. The fade touches alpha
    // only.
    EXPECT_FLOAT_EQ(look().colour.a, 0.75f);
    EXPECT_FLOAT_EQ(look().colour.r, 1.0f);
}

TEST_F(ParticleMotion, ColourCurveScalesAndBaseColourIsSrgb) {
    one_particle(R"("v": 2, "life": 1, "color": [0.5, 1, 1, 1], "color_curve": [[1, 1, 1, 2], [1, 0, 1, 2]],
                    "bursts": [{"time": 0, "min": 1, "max": 1}])");
    frames(2, 0.25);
    // sRGB 0.5 is linear 0.214; green halfway down the curve; alpha clamped to 1, no fade at v 2.
    EXPECT_NEAR(look().colour.r, 0.2140f, 1e-4f);
    // The curve is applied before the conversion to linear: 1 x 0.5 = 0.5 in sRGB gives 0.214.
    // Converting first would give 0.5. Alpha is 1 x 2, clamped.
    EXPECT_NEAR(look().colour.g, 0.2140f, 1e-4f);
    EXPECT_FLOAT_EQ(look().colour.a, 1.0f);
}

TEST_F(ParticleMotion, SheetFrameSetsTheUvTransform) {
    one_particle(R"("life": 1, "tiles": [4, 2])");
    // Half the life selects frame 0.5 x 8 = 4. With four columns and two rows, a tile measures 1/4
    // by 1/2, and row 1 starts at 1/2.
    frames(2, 0.25);
    // Frame 4 of 8: row 1, column 0.
    EXPECT_EQ(look().uv_scale, glm::vec2(0.25f, 0.5f));
    EXPECT_EQ(look().uv_offset, glm::vec2(0.0f, 0.5f));
}

TEST_F(ParticleMotion, BillboardFacesTheCameraTurnedByItsRotation) {
    one_particle(R"("life": 10, "size": 2, "rotation_range": [0.5, 0.5], "spin_range": [1, 1])");
    frame(0.25);
    // Start angle plus spin, 0.5 + 1 x 0.25 = 0.75 rad, turned negatively about Z. The camera
    // looks straight down the Z axis, so facing it adds no rotation of its own.
    const glm::quat expected = glm::angleAxis(-0.75f, glm::vec3(0, 0, 1));
    EXPECT_NEAR(glm::dot(placed().rotation, expected), 1.0f, 1e-5f);
    EXPECT_EQ(placed().scale, glm::vec3(2));
}

TEST_F(ParticleMotion, StretchedAlongTheMotionWhileMoving) {
    one_particle(R"("life": 10, "size": 1, "world": true, "speed_range": [2, 2],
                    "render": {"mode": 1, "length_scale": 3, "velocity_scale": 0.5}, "shape": {"type": 12})",
                 {0, 0, 0});
    frame(0.25);
    // Moving along +Y: length 3 x 1 + 0.5 x 2, width 1; local X turned onto +Y, Z towards the camera.
    EXPECT_EQ(placed().scale, glm::vec3(4, 1, 1));
    // The rotated axes are compared instead of the quaternion, because a quaternion and its
    // negative describe the same rotation.
    EXPECT_NEAR(glm::length(placed().rotation * glm::vec3(1, 0, 0) - glm::vec3(0, 1, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(placed().rotation * glm::vec3(0, 0, 1) - glm::vec3(0, 0, 1)), 0.0f, 1e-5f);
}

// Without velocity there is no direction to stretch along, so the scale stays at the plain size on
// every axis. The moving particle of the next test, in the same mode, reaches 2 on X.
TEST_F(ParticleMotion, StretchedParticleAtRestIsASquare) {
    one_particle(R"("life": 10, "size": 1, "render": {"mode": 1}, "rotation_range": [1, 1])");
    frame(0.25);
    EXPECT_EQ(placed().scale, glm::vec3(1));
}

TEST_F(ParticleMotion, StretchedTowardsTheCameraKeepsTheLastRotation) {
    one_particle(R"("life": 10, "world": true, "speed_range": [1, 1], "render": {"mode": 1})");
    frame(0.25);  // moving along +Z, straight at the camera at (0, 0, 10)
    // Seen from the camera this motion has no direction on the screen, so no new rotation can be
    // derived from it. The particle has had none before, which leaves the identity. The stretch in
    // length still applies.
    EXPECT_EQ(placed().rotation, glm::quat(1, 0, 0, 0));
    EXPECT_FLOAT_EQ(placed().scale.x, 2.0f);
}

struct HoldCase {
    std::string name;
    std::string value;
    size_t alive_after;
    float alpha;  // of the look, for a definition without "v"
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class FxHold : public ParticleMotion, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(FxHold, FreezesTheLifeFraction) {
    one_particle(R"("life": 0.5, "speed_range": [1, 1])");
    frame(0.125);
    // Set only after the first frame, so the particle is emitted and aged normally up to 0.125
    // before the hold begins.
    env::set("BKFR_FX_HOLD", GetParam().value);
    const float age = first()->age;
    // A full second, twice the life: without a hold the particle would be gone.
    frames(8, 0.125);
    EXPECT_EQ(particle_count(), GetParam().alive_after);
    if (GetParam().alive_after == 1) {
        EXPECT_EQ(first()->age, age);
        // 0.125 s before the hold and 1 s during it at speed 1 give 1.125, so the hold stops
        // ageing but not motion.
        EXPECT_GT(first()->position.z, 1.0f);  // still moving
        EXPECT_FLOAT_EQ(look().colour.a, GetParam().alpha);
    }
}

// Alpha is one minus the held fraction: 0.5 leaves 0.5, and 2.5e-1 leaves 0.75. A fraction of 1 or
// infinity ends the particle. NaN keeps it alive but fully transparent. Unreadable text leaves no
// particle, just as ordinary ageing past 0.5 s would.
INSTANTIATE_TEST_SUITE_P(Cases, FxHold,
                         ::testing::Values(HoldCase{"Half", "0.5", 1, 0.5f}, HoldCase{"Exponent", "2.5e-1", 1, 0.75f},
                                           HoldCase{"One", "1", 0, 0}, HoldCase{"Infinite", "INF", 0, 0},
                                           HoldCase{"NotANumber", "nan", 1, 0.0f}, HoldCase{"Unreadable", "abc", 0, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(ParticleMotion, TraceNamesTheLifeFractionAndPlace) {
    env::set("BKFR_TRACE_FX", "1");
    engine::log::Capture capture;
    one_particle(R"("life": 1, "size": 2)");
    frame(0.25);
    // k is age over life, 0.25/1. The colour is printed without the fade: alpha reads 1.00,
    // although the look of such a definition has 0.75 at this fraction.
    EXPECT_TRUE(capture.contains(engine::log::Level::info,
                                 "fx particle k=0.25 at [0.00, 0.00, 0.00] scale [2.000, 2.000, 2.000] "
                                 "cam [0.00, 0.00, 10.00] col [1.00, 1.00, 1.00, 1.00]"));
}

}  // namespace
}  // namespace brickfire::particles::testing
