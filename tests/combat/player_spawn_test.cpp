// Where the player spawns, the death zones and the fall out of the map, and the position trace.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/physics/interpolation.hpp"
#include "tests/combat/player_app.hpp"

namespace brickfire::combat::testing {
namespace {

using Markers = std::vector<map::Marker>;

// Checks how the player's start point is chosen, what kills the body by place, and how it is put
// back. The first tables call the marker choice and the number parser directly, without an app.
// The later tests build on PlayerApp: they lay out boxes, run the scene's Startup to spawn the
// player, then move the body and step frames while watching health, position and the log. Boxes
// are placed before the spawn, because spawn_at() ends with the empty frame in which the physics
// takes them up.
struct SpawnCase {
    const char* name;
    Markers markers;
    glm::vec3 expected;
};

class SpawnPosition : public ::testing::TestWithParam<SpawnCase> {};

// The chosen marker is raised by 1 m, as the body's position lies that far above its feet: {1, 2,
// 3} gives {1, 3, 3}. When no marker fits, the result is {0, 5, 0}.
TEST_P(SpawnPosition, IsTheFirstPlayerSpawnElseTheMostCentralBonusZone) {
    const glm::vec3 at = spawn_position(GetParam().markers);
    EXPECT_NEAR(at.x, GetParam().expected.x, 1e-5f);
    EXPECT_NEAR(at.y, GetParam().expected.y, 1e-5f);
    EXPECT_NEAR(at.z, GetParam().expected.z, 1e-5f);
}

// Three zones at x = 0, 10 and 4 have their centroid at 14 / 3 = 4.67, so the one at 4 wins with a
// distance of 0.67. In the tie both zones lie 1 m from the centroid and the earlier marker is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Markers, SpawnPosition,
    ::testing::Values(
        SpawnCase{"EnemyExcluded", {{"EnemySpawn1", {9, 9, 9}}, {"PlayerSpawn", {1, 2, 3}}}, {1, 3, 3}},
        SpawnCase{"TeamZoneQualifies", {{"MultyPlayerCreateZoneCommand1", {4, 0, 4}}}, {4, 1, 4}},
        SpawnCase{"BonusWordExcludes", {{"PlayerBonusSpawn", {7, 0, 7}}}, {0, 5, 0}},
        SpawnCase{"CaseIgnored", {{"SPAWN_A", {2, 0, 2}}}, {2, 1, 2}},
        SpawnCase{"OtherExclusions",
                  {{"TntSpawn", {1, 0, 0}}, {"BombPlayer", {2, 0, 0}}, {"FlagSpawn", {3, 0, 0}}},
                  {0, 5, 0}},
        SpawnCase{"NothingAtAll", {{"Lamp", {3, 3, 3}}}, {0, 5, 0}},
        SpawnCase{"OneBonusZone", {{"BonusCreationZone1", {3, 0, -2}}}, {3, 1, -2}},
        SpawnCase{"BonusPrefixKeepsItsCase", {{"bonuscreationzone1", {3, 0, -2}}}, {0, 5, 0}},
        SpawnCase{
            "ZoneNearestTheCentroid",
            {{"BonusCreationZone1", {0, 0, 0}}, {"BonusCreationZone2", {10, 0, 0}}, {"BonusCreationZone3", {4, 0, 0}}},
            {4, 1, 0}},
        SpawnCase{
            "EarliestOnATie", {{"BonusCreationZone1", {-1, 0, 0}}, {"BonusCreationZone2", {1, 0, 0}}}, {-1, 1, 0}}),
    [](const auto& info) { return info.param.name; });

struct ListCase {
    const char* name;
    std::string text;
    std::optional<std::vector<float>> numbers;
};

class FloatLists : public ::testing::TestWithParam<ListCase> {};

TEST_P(FloatLists, ParseEveryTrimmedPieceOrNothing) {
    EXPECT_EQ(parse_float_list(GetParam().text), GetParam().numbers);
}

// One bad piece rejects the whole list instead of being skipped. Words such as nan and inf are
// refused although they name float values, and 1e39 is refused because a float ends near 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Texts, FloatLists,
    ::testing::Values(ListCase{"Three", "1, 2 ,3", std::vector<float>{1, 2, 3}},
                      ListCase{"Signs", "-1.5,+2,3e1", std::vector<float>{-1.5f, 2, 30}},
                      ListCase{"One", " 7 ", std::vector<float>{7}}, ListCase{"Empty", "", std::nullopt},
                      ListCase{"EmptyPiece", "1,,2", std::nullopt}, ListCase{"Word", "1,2,x", std::nullopt},
                      ListCase{"TrailingComma", "1,2,", std::nullopt}, ListCase{"NotANumber", "nan,0,0", std::nullopt},
                      ListCase{"Infinite", "0,inf,0", std::nullopt},
                      ListCase{"BeyondTheFloatRange", "0,1e39,0", std::nullopt}),
    [](const auto& info) { return info.param.name; });

struct OverrideCase {
    const char* name;
    std::string value;
    glm::vec3 expected;
};

// PlayerApp already derives from ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SpawnOverride : public PlayerApp, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(SpawnOverride, PlacesTheBodyWithoutLiftWhenItHoldsThreeFiniteNumbers) {
    // The marker gives {0, 1, -8} after the 1 m lift, the result expected wherever the override is
    // ignored. A valid override is taken as it stands, so "1, 2 ,3" keeps y = 2.
    world().res_mut<map::MapMarkers>().markers = {{"PlayerSpawnPoint", {0, 0, -8}}};
    env::set("BKFR_SPAWN", GetParam().value);
    engine::log::Capture capture;
    // Startup is run directly because spawn_at() would overwrite BKFR_SPAWN with its own position.
    // The fixture's destructor clears the variable afterwards.
    engine::app::run_schedule<scene::Startup>(world());
    const auto found = world().query<Player, engine::math::Transform, engine::ecs::Name>().single();
    ASSERT_TRUE(found);
    const auto& [entity, player, placed, name] = *found;
    EXPECT_EQ(name.value, "player");
    EXPECT_EQ(player.spawn_point, GetParam().expected);
    EXPECT_EQ(placed.translation, GetParam().expected);
    EXPECT_EQ(player.push_decay, 5.0f);
    const auto& at = GetParam().expected;
    EXPECT_TRUE(
        capture.contains(engine::log::Level::info, fmt::format("player spawn at [{}, {}, {}]", at.x, at.y, at.z)));
}

INSTANTIATE_TEST_SUITE_P(Values, SpawnOverride,
                         ::testing::Values(OverrideCase{"Three", "1, 2 ,3", {1, 2, 3}},
                                           OverrideCase{"TwoIgnored", "1,2", {0, 1, -8}},
                                           OverrideCase{"WordIgnored", "1,2,x", {0, 1, -8}},
                                           OverrideCase{"NotANumberIgnored", "nan,2,3", {0, 1, -8}},
                                           OverrideCase{"InfiniteIgnored", "1,-inf,3", {0, 1, -8}}),
                         [](const auto& info) { return info.param.name; });

class KillZones : public PlayerApp {
protected:
    // Frames at the step's length (the body moves too) until health is 0, at most `limit`.
    int frames_until_dead(int limit = 4) {
        // Counts from 1, so a death in the first frame returns 1, and -1 means the body outlived
        // the limit.
        for (int i = 1; i <= limit; ++i) {
            steps();
            if (vitals().health <= 0.0f) return i;
        }
        return -1;
    }
    void move_body_to(glm::vec3 at) {
        // position() reads the end of the interpolation before the Transform, so the move goes
        // through teleport() and not through a plain write to the Transform.
        engine::physics::teleport(world(), root, engine::math::Transform::from_translation(at));
    }
};

struct ZoneCase {
    const char* name;
    bool name_on_the_object;  // as a map's collider: the object has the name, its child the shape
};

class DeathZones : public KillZones, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(DeathZones, KillOnTheNextFrameThenPutTheBodyBackAtItsSpawnPoint) {
    floor();
    const Entity zone = box({5.0f, 0.0f, -1.0f}, {7.0f, 2.0f, 1.0f});
    // As a sensor the zone does not push the body out, so it can be placed inside the box.
    world().insert(zone, engine::physics::Sensor{});
    world().insert(zone, engine::physics::CollisionLayers{2, engine::physics::all_layers});
    // Both ways of naming have to work, and the two names differ in case and in what surrounds the
    // word.
    if (GetParam().name_on_the_object) {
        const Entity object = world().spawn(engine::ecs::Name{"Level_DeadZone"}, engine::math::Transform{},
                                            engine::math::GlobalTransform{});
        world().add_child(object, zone);
    } else {
        world().insert(zone, engine::ecs::Name{"DEADZONE"});
    }
    spawn_at({0.0f, 1.02f, 0.0f});
    steps(4);
    // Shows that a zone elsewhere on the map does no harm before the body is moved into it.
    ASSERT_EQ(vitals().health, 9.0f);
    move_body_to({6.0f, 1.02f, 0.0f});
    EXPECT_GT(frames_until_dead(), 0);
    // Death and return are separate: the body goes back one frame after the kill, while health
    // stays at 0.
    steps();
    EXPECT_NEAR(position().x, 0.0f, 0.01f) << "back at the spawn point";
    EXPECT_EQ(vitals().health, 0.0f) << "waits there for the respawn";
}

INSTANTIATE_TEST_SUITE_P(Names, DeathZones,
                         ::testing::Values(ZoneCase{"OnTheCollider", false}, ZoneCase{"OnItsObject", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(KillZones, FallingBelowTheMapKillsThenPutsTheBodyBack) {
    spawn_at({0.0f, 5.0f, 0.0f});
    move_body_to({0.0f, -201.0f, 0.0f});
    EXPECT_EQ(frames_until_dead(), 1);
    // A frame of zero length runs the return without a physics step, so gravity cannot alter the
    // position or velocity and both can be compared exactly.
    app.update_with_delta(0.0);
    EXPECT_EQ(world().get<engine::math::Transform>(root)->translation, glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(player().velocity, glm::vec3(0.0f));
}

TEST_F(KillZones, WithoutVitalsTheBodyGoesStraightBack) {
    // With the resource gone there is no health to wait for, so a single frame returns the body.
    // vitals() and frames_until_dead() must not be used from here on.
    world().remove_resource<PlayerVitals>();
    spawn_at({0.0f, 5.0f, 0.0f});
    move_body_to({0.0f, -300.0f, 0.0f});
    app.update_with_delta(0.0);
    EXPECT_EQ(world().get<engine::math::Transform>(root)->translation, glm::vec3(0.0f, 5.0f, 0.0f));
}

TEST_F(KillZones, AnOrdinaryFloorKillsNobody) {
    // The floor carries a name too, so this shows that the name's text decides and not merely
    // having one. 64 steps keep the body on it for a full second.
    box({-5.0f, -1.0f, -5.0f}, {5.0f, 0.0f, 5.0f}, std::nullopt, "Floor");
    spawn_at({0.0f, 1.02f, 0.0f});
    steps(64);
    EXPECT_EQ(vitals().health, 9.0f);
}

TEST_F(KillZones, TheTraceWritesALineEveryHalfSecondOfUnpausedTime) {
    stand_at({0.0f, 0.0f, 0.0f});
    // Set only after the body has settled, so the trace starts with the steps counted below.
    env::set("BKFR_TRACE", "");
    engine::log::Capture capture;
    // Counts over the whole capture, so the totals below add up: 2, then 4.
    const auto lines = [&] {
        int count = 0;
        for (const auto& record : capture.records()) count += record.text.starts_with("player pos=") ? 1 : 0;
        return count;
    };
    // 64 steps are 1 s, which takes the clock from 0.125 to 1.125 s, past 0.5 and 1.0. The next 64
    // take it past 1.5 and 2.0.
    steps(64);  // the clock has run 0.125 s of spawning and settling before
    EXPECT_EQ(lines(), 2);
    // A body at rest still shows a downward velocity of 2, and it has settled from the 1.02 it was
    // spawned at to 1.01.
    EXPECT_TRUE(capture.contains(engine::log::Level::info,
                                 "player pos=[0.00, 1.01, 0.00] vel=[0.00, -2.00, 0.00] grounded=true"));
    steps(64);
    EXPECT_EQ(lines(), 4);
    // Frames keep coming while the virtual clock stands still, so the trace must follow that clock
    // and not the number of frames.
    world().res_mut<engine::app::VirtualTime>().pause();
    steps(64);
    EXPECT_EQ(lines(), 4);
}

}  // namespace
}  // namespace brickfire::combat::testing
