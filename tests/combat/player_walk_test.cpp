// The player's movement on the real collision world, one fixed step of 1/64 s at a time.

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "tests/combat/player_app.hpp"

namespace brickfire::combat::testing {
namespace {

// Compared with == throughout: the step that starts a jump ends at exactly this speed, and gravity
// first lowers it in the step after, so each jump matches in one step only.
constexpr float jump_speed = 4.4616f;
constexpr float g = 9.81f;

class PlayerWalk : public PlayerApp {};

TEST_F(PlayerWalk, StandingStillKeepsTheBodyPressedOntoTheGround) {
    stand_at({0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 20; ++i) {
        steps();
        EXPECT_TRUE(player().grounded);
        // Gravity does not build up on the ground: the speed is set to the same -2 after each
        // step, so walking off an edge would not start with a stored-up fall speed.
        EXPECT_EQ(player().velocity.y, -2.0f);
    }
    EXPECT_NEAR(position().y, 1.01f, 0.011f) << "the capsule's bottom rests a skin above the floor";
    EXPECT_NEAR(position().x, 0.0f, 1e-4f);
}

struct WalkCase {
    const char* name;
    std::vector<KeyCode> keys;
    float yaw;
    // The second component is world z, read through .y below. At yaw 0 forward is -z and right is
    // +x.
    glm::vec2 velocity;  // x, z
};

class Walking : public PlayerWalk, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walking, GoesAtSevenMetresASecondWhereTheBodyFaces) {
    stand_at({0.0f, 0.0f, 0.0f});
    player_mut().yaw = GetParam().yaw;
    for (KeyCode key : GetParam().keys) press(key);
    const glm::vec3 start = position();
    // 16 steps are 0.25 s, so 7 m/s covers 1.75 m. One step is about 0.11 m, far over the 0.02 m
    // tolerance, so a slow start or a lost step would show.
    steps(16);
    EXPECT_NEAR(player().velocity.x, GetParam().velocity.x, 1e-4f);
    EXPECT_NEAR(player().velocity.z, GetParam().velocity.y, 1e-4f);
    const glm::vec3 moved = position() - start;
    EXPECT_NEAR(moved.x, GetParam().velocity.x * 16 * step, 0.02f);
    EXPECT_NEAR(moved.z, GetParam().velocity.y * 16 * step, 0.02f);
}

constexpr float diagonal = 4.9497476f;  // 7 / sqrt(2)

// A yaw of pi/2 turns forward from -z to -x and left from -x to +z, so back and left together give
// +x and +z. The names become test name suffixes, so they must be unique and hold letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Keys, Walking,
    ::testing::Values(
        WalkCase{"Forward", {KeyCode::KeyW}, 0.0f, {0.0f, -7.0f}},
        WalkCase{"ForwardAndRightNotFaster", {KeyCode::KeyW, KeyCode::KeyD}, 0.0f, {diagonal, -diagonal}},
        WalkCase{"BackAndLeftTurnedLeft",
                 {KeyCode::KeyS, KeyCode::KeyA},
                 std::numbers::pi_v<float> / 2,
                 {diagonal, diagonal}},
        WalkCase{"ForwardTurnedLeftGoesAlongMinusX", {KeyCode::KeyW}, std::numbers::pi_v<float> / 2, {-7.0f, 0.0f}},
        WalkCase{"LeftAndRightCancel", {KeyCode::KeyA, KeyCode::KeyD}, 0.0f, {0.0f, 0.0f}},
        WalkCase{"ForwardAndBackCancel", {KeyCode::KeyW, KeyCode::KeyS}, 0.0f, {0.0f, 0.0f}}),
    [](const auto& info) { return info.param.name; });

TEST_F(PlayerWalk, HoldingJumpJumpsAgainOnTheFirstGroundedStepAfterEachLanding) {
    stand_at({0.0f, 0.0f, 0.0f});
    press(KeyCode::Space);
    int jumps = 0;
    // Taken before the step, because the step that jumps already ends off the ground.
    bool was_grounded = player().grounded;
    // 160 steps are 2.5 s and one flight lasts about 0.9 s, which leaves room for at least two
    // jumps.
    for (int i = 0; i < 160; ++i) {
        steps();
        if (player().velocity.y == jump_speed) {
            ++jumps;
            EXPECT_TRUE(was_grounded) << "a jump starts only from the ground";
            EXPECT_FALSE(player().grounded);
        } else if (was_grounded) {
            ADD_FAILURE() << "a grounded step with jump held did not jump (step " << i << ")";
        }
        // The landing step itself may end grounded without a jump; the step after it must then
        // jump, or the branch above fails.
        was_grounded = player().grounded;
    }
    EXPECT_GE(jumps, 2);
}

TEST_F(PlayerWalk, AJumpTappedInTheAirIsDroppedAndNotKeptForTheLanding) {
    stand_at({0.0f, 0.0f, 0.0f});
    press(KeyCode::Space);
    steps();
    ASSERT_EQ(player().velocity.y, jump_speed);
    release(KeyCode::Space);
    steps(10);
    ASSERT_FALSE(player().grounded);
    press(KeyCode::Space);
    // The key must be down across a step to be seen at all. That step uses up the request even
    // though the body is in the air, which the check on jump_request below pins.
    steps();
    release(KeyCode::Space);
    EXPECT_FALSE(player().jump_request);
    // 80 steps are 1.25 s, longer than the rest of the flight, so the landing and the steps after
    // it are covered.
    for (int i = 0; i < 80; ++i) {
        steps();
        EXPECT_NE(player().velocity.y, jump_speed) << "step " << i;
    }
    EXPECT_TRUE(player().grounded);
    EXPECT_EQ(player().velocity.y, -2.0f);
}

TEST_F(PlayerWalk, GravityIsStrongerWhileFallingAndTheVerticalSpeedIsClamped) {
    spawn_at({0.0f, 500.0f, 0.0f});
    steps();
    EXPECT_FLOAT_EQ(player().velocity.y, -g * step) << "from rest: plain gravity";
    steps();
    // The factor is chosen by the speed before the step: the first step starts at 0 and adds 9.81
    // / 64 = 0.153, the second is already falling and adds 1.2 times that, 0.184, giving about
    // -0.337.
    EXPECT_FLOAT_EQ(player().velocity.y, -g * step - 1.2f * g * step) << "falling: 1.2 g";
    float lowest = 0.0f;
    // At 0.184 a step, -17 is reached after about 91 more steps. The lowest value is kept as well
    // as the last, so a brief overshoot of the limit would be caught.
    for (int i = 0; i < 160; ++i) {
        steps();
        lowest = std::min(lowest, player().velocity.y);
    }
    EXPECT_EQ(lowest, -17.0f);
    EXPECT_EQ(player().velocity.y, -17.0f);

    // Exactly 20 after the step means the clamp comes after gravity; the other way round it would
    // end near 19.85.
    player_mut().velocity.y = 35.0f;
    steps();
    EXPECT_EQ(player().velocity.y, 20.0f);
}

struct LedgeCase {
    const char* name;
    float height;
    bool climbs;
};

// The raised move slides up the capsule's rounded bottom over an edge a little above the 0.6 m
// rise, so the highest ledge climbed is a little higher than the rise.
class Ledges : public PlayerWalk, public ::testing::WithParamInterface<LedgeCase> {};

TEST_P(Ledges, ALowLedgeIsClimbedWhileWalkingAndAHighOneStopsTheBody) {
    box({-5.0f, 0.0f, -20.0f}, {5.0f, GetParam().height, -2.0f});
    stand_at({0.0f, 0.0f, 0.0f});
    press(KeyCode::KeyW);
    // One second at 7 m/s is enough to get well past the face at z = -2, so a body that climbs
    // ends beyond -4 and a blocked one has long been held at -2 + 0.4 = -1.6.
    steps(64);
    if (GetParam().climbs) {
        EXPECT_LT(position().z, -4.0f);
        EXPECT_NEAR(position().y, GetParam().height + 1.01f, 0.02f);
        EXPECT_TRUE(player().grounded);
    } else {
        EXPECT_NEAR(position().z, -1.6f, 0.02f) << "held at the face, radius and skin away";
        EXPECT_NEAR(position().y, 1.01f, 0.02f) << "the step attempt was rejected";
    }
}

// The heights keep clear of the narrow band just above 0.6 m where the rounded bottom still gets
// over.
INSTANTIATE_TEST_SUITE_P(Heights, Ledges,
                         ::testing::Values(LedgeCase{"Step", 0.4f, true}, LedgeCase{"HighStep", 0.55f, true},
                                           LedgeCase{"Ledge", 1.0f, false}, LedgeCase{"Wall", 3.0f, false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PlayerWalk, JumpingIntoACeilingStopsTheRiseAtOnce) {
    box({-5.0f, 2.2f, -5.0f}, {5.0f, 3.0f, 5.0f});
    stand_at({0.0f, 0.0f, 0.0f});
    press(KeyCode::Space);
    steps();
    release(KeyCode::Space);
    float before = player().velocity.y;
    bool stopped = false;
    for (int i = 0; i < 40 && !stopped; ++i) {
        steps();
        // Telling a hit from the top of a free jump: gravity takes only about 0.15 m/s a step, so
        // a fall from above 1 to exactly 0 in one step can only come from the ceiling.
        stopped = before > 1.0f && player().velocity.y == 0.0f;
        before = player().velocity.y;
        // The capsule's top is 0.8 m above the position, so a standing body has about 0.39 m of
        // free rise here.
        EXPECT_LE(position().y + 0.8f, 2.2f + 1e-3f);
    }
    EXPECT_TRUE(stopped) << "the upward speed went to 0 in the step that met the ceiling";
}

TEST_F(PlayerWalk, ATrampolineThrowsTheBodyUpWithACappedDecayingPush) {
    box({-2.0f, 0.0f, -2.0f}, {2.0f, 0.5f, 2.0f}, map::Surface::Trampoline);
    floor();
    spawn_at({0.0f, 2.0f, 0.0f});
    // Runs until the bounce gives a push, at most one second. If it never comes, the push checks
    // below fail instead of the loop hanging.
    for (int i = 0; i < 64 && player().push == glm::vec3(0.0f); ++i) steps();
    EXPECT_NEAR(player().push.x, 0.0f, 1e-4f);
    EXPECT_NEAR(player().push.y, 100.0f, 1e-3f) << "126.5 along the normal, capped at 100";
    EXPECT_EQ(player().push_decay, 3.0f);
    EXPECT_EQ(player().velocity.y, 0.0f);
    EXPECT_FALSE(player().grounded);
    const float bounced_at = position().y;
    float push_y = player().push.y;
    for (int i = 0; i < 20; ++i) {
        steps();
        EXPECT_LT(player().push.y, push_y) << "no second boost while the push is high";
        push_y = player().push.y;
    }
    EXPECT_GT(position().y, bounced_at + 5.0f);
}

TEST_F(PlayerWalk, AWeakPushIsClearedAndAStrongOneDecaysAndLaunches) {
    spawn_at({0.0f, 500.0f, 0.0f});
    player_mut().push = {0.2f, 0.0f, 0.0f};
    player_mut().push_decay = 3.0f;
    steps();
    EXPECT_EQ(player().push, glm::vec3(0.0f));
    // Clearing the push also puts the decay back to 5, and the second half of the test depends on
    // that value.
    EXPECT_EQ(player().push_decay, 5.0f);

    player_mut().push = {0.3f, 0.0f, 0.0f};
    steps();
    // With decay 5 the factor is 1 - 5 / 64 * 0.7 = 0.9453, so 0.3 becomes about 0.2836. The limit
    // for clearing therefore lies between 0.2 and 0.3.
    EXPECT_FLOAT_EQ(player().push.x, 0.3f * (1.0f - 5.0f * step * 0.7f));
}

TEST_F(PlayerWalk, AnUpwardPushLiftsAGroundedBody) {
    stand_at({0.0f, 0.0f, 0.0f});
    const float ground_y = position().y;
    player_mut().push = {0.0f, 2.0f, 0.0f};
    steps();
    EXPECT_FALSE(player().grounded);
    // The standing speed of -2 is gone in the same step, so it does not work against the push.
    EXPECT_EQ(player().velocity.y, 0.0f);
    EXPECT_GT(position().y, ground_y);
}

TEST_F(PlayerWalk, ADeadlySurfaceKillsWhileItHoldsTheBodyLikeAnyFloor) {
    box({-5.0f, -1.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, map::Surface::Deadly);
    spawn_at({0.0f, 1.02f, 0.0f});
    steps(4);
    EXPECT_EQ(vitals().health, 0.0f);
    // The spawn height already lies within the tolerance below, so this check is the one that
    // shows contact with the surface.
    EXPECT_TRUE(player().grounded);
    EXPECT_NEAR(position().y, 1.015f, 0.01f);
}

TEST_F(PlayerWalk, InFlyModeTheBodyNeitherWalksNorJumpsButFalls) {
    stand_at({0.0f, 0.0f, 0.0f});
    world().insert_resource(CameraMode::Fly);
    press(KeyCode::KeyW);
    press(KeyCode::KeyD);
    press(KeyCode::Space);
    const glm::vec3 start = position();
    steps(16);
    EXPECT_EQ(player().velocity.y, -2.0f);
    EXPECT_NEAR(glm::distance(position(), start), 0.0f, 1e-3f);

    // W and D are still held. If the keys counted, D would turn the walk diagonal and x would not
    // be 0.
    env::set("BKFR_AUTOWALK", "");
    steps(16);
    EXPECT_NEAR(player().velocity.z, -7.0f, 1e-4f) << "the automatic walk still goes forward";
    EXPECT_EQ(player().velocity.x, 0.0f);
}

TEST_F(PlayerWalk, ADeadBodyDoesNotWalk) {
    stand_at({0.0f, 0.0f, 0.0f});
    vitals().health = 0.0f;
    press(KeyCode::KeyW);
    press(KeyCode::Space);
    const glm::vec3 start = position();
    steps(16);
    EXPECT_EQ(glm::vec2(player().velocity.x, player().velocity.z), glm::vec2(0.0f));
    EXPECT_EQ(player().velocity.y, -2.0f);
    EXPECT_NEAR(glm::distance(position(), start), 0.0f, 1e-3f);
}

TEST_F(PlayerWalk, TheAutomaticWalkGoesForwardAndJumpsEveryTwoSeconds) {
    stand_at({0.0f, 0.0f, 0.0f});
    env::set("BKFR_AUTOWALK", "1");
    int jumps = 0;
    for (int i = 0; i < 4 * 64; ++i) {
        steps();
        jumps += player().velocity.y == jump_speed ? 1 : 0;
    }
    // 256 steps are 4 s, with one jump in each 2 s.
    EXPECT_EQ(jumps, 2);
    EXPECT_LT(position().z, -20.0f);
}

TEST_F(PlayerWalk, ABodyWithoutAColliderChildStaysAsItIs) {
    spawn_at({0.0f, 10.0f, 0.0f});
    // Only the child goes; the root keeps its body state. Without the collider not even gravity is
    // applied, so speed and height stay exactly as spawned.
    world().despawn_recursive(world().get<engine::ecs::Children>(root)->entities.front());
    steps(4);
    EXPECT_EQ(player().velocity, glm::vec3(0.0f));
    EXPECT_EQ(position().y, 10.0f);
}

TEST_F(PlayerWalk, TheBodyWaitsAtItsSpawnUntilTheMapsCollisionIsComplete) {
    world().insert_resource(map::CollisionReady{});
    floor();
    // Switched on before the wait so that both the fall and the walk have a reason to start and
    // are seen to be held back.
    env::set("BKFR_AUTOWALK", "1");
    spawn_at({0.0f, 3.0f, 0.0f});
    steps(32);
    EXPECT_EQ(position(), glm::vec3(0.0f, 3.0f, 0.0f)) << "no fall, no walk while the floor may be missing";
    // A count of 0 holds the body and 1 releases it. The drop of about 2 m takes some 0.6 s of the
    // 64 steps that follow.
    world().res_mut<map::CollisionReady>().frames = 1;
    steps(64);
    EXPECT_TRUE(player().grounded) << "fell onto the floor once it is there";
    EXPECT_NEAR(position().y, 1.01f, 0.011f);
    EXPECT_LT(position().z, -3.0f) << "and walks";
}

}  // namespace
}  // namespace brickfire::combat::testing
