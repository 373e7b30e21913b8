/*
 * Exercises a World through its public calls: entity ids and their generations, component storage,
 * resources and change detection. Each test builds a fresh World, so no state carries over between
 * tests. The change tests share a fixture that plays the system runner: a write is judged by its
 * tick against the last run set on the world, so the order of writes and `begin_run` calls decides
 * every result there.
 */
#include "engine/ecs/world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/base/log.hpp"

namespace engine::ecs {
namespace {

struct Position {
    float x = 0, y = 0;
};
struct Velocity {
    float dx = 0, dy = 0;
};
struct Tag {};

TEST(WorldEntities, DespawnedIdsStayDeadWhenTheIndexIsReused) {
    World world;
    const Entity first = world.spawn(Position{1, 2});
    ASSERT_TRUE(world.despawn(first));
    const Entity second = world.spawn(Position{3, 4});

    // The index is recycled, so only the generation tells the two ids apart. The checks below use
    // `first` to show that a stale id cannot reach the data now stored for `second`.
    EXPECT_EQ(second.index, first.index);
    EXPECT_NE(second.generation, first.generation);
    EXPECT_FALSE(world.alive(first));
    EXPECT_FALSE(world.has<Position>(first));
    EXPECT_EQ(world.get<Position>(first), nullptr);
    EXPECT_FALSE(world.despawn(first));
    EXPECT_EQ(world.get<Position>(second)->x, 3);
    EXPECT_EQ(world.entity_count(), 1u);
}

TEST(WorldEntities, NoneIsNeverAlive) {
    World world;
    world.spawn_empty();
    EXPECT_FALSE(world.alive(Entity::none()));
    // An entity has been spawned by now, so this must fail on the generation and not merely
    // because the world is empty.
    EXPECT_FALSE(world.alive(Entity{0, 0}));
}

TEST(WorldComponents, InsertOnADeadEntityIsRefusedAndLogged) {
    World world;
    const Entity e = world.spawn();
    world.despawn(e);
    // Capturing starts after the despawn, so the warning looked for below comes from the refused
    // insert.
    log::Capture capture;
    EXPECT_EQ(world.insert(e, Position{}), nullptr);
    EXPECT_TRUE(capture.contains(log::Level::warn, "insert skipped"));
    EXPECT_EQ(world.query<Position>().count(), 0u);
}

TEST(WorldComponents, MoveOnlyComponentsAreStoredAndReleasedOnRemove) {
    World world;
    auto shared = std::make_shared<int>(7);
    // The unique_ptr makes the type move-only, while the shared_ptr inside lets the test count
    // living copies: 2 while the component is stored (the local and the held one), 1 once it is
    // destroyed.
    struct Holder {
        std::unique_ptr<std::shared_ptr<int>> value;
    };
    const Entity e = world.spawn(Holder{std::make_unique<std::shared_ptr<int>>(shared)});
    EXPECT_EQ(shared.use_count(), 2);
    EXPECT_TRUE(world.remove<Holder>(e));
    // The value goes at once, not when the storage is next compacted.
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_FALSE(world.remove<Holder>(e));
}

TEST(WorldComponents, IterationKeepsInsertionOrderAcrossRemovalsAndReuse) {
    World world;
    std::vector<Entity> spawned;
    for (int i = 0; i < 10; ++i) {
        spawned.push_back(world.spawn(Position{float(i), 0}));
    }
    // Remove most of them, so the holes get squeezed out by the next insert.
    for (int i : {0, 2, 3, 4, 6, 7, 8}) {
        // Only the component goes; the entities stay alive, which is why two of them can be given
        // a Position again below. Values 1, 5 and 9 are left.
        world.remove<Position>(spawned[i]);
    }
    world.insert(spawned[0], Position{100, 0});
    world.insert(spawned[4], Position{104, 0});

    std::vector<float> seen;
    for (auto [e, p] : world.query<Position>()) {
        seen.push_back(p.x);
    }
    // Entities 0 and 4 come back at the end, not in their old places, and squeezing out the holes
    // must not reorder the survivors.
    EXPECT_EQ(seen, (std::vector<float>{1, 5, 9, 100, 104}));
}

struct Settings {
    int volume = 5;
};
struct Gravity {
    float value = 9.81f;
};

TEST(WorldResources, InsertReplacesAndInitKeepsAnExistingValue) {
    World world;
    EXPECT_EQ(world.init_resource<Settings>().volume, 5);
    world.insert_resource(Settings{8});
    // The 8 was put there by `insert_resource`; falling back to the default would give 5 again.
    EXPECT_EQ(world.init_resource<Settings>().volume, 8);
    world.insert_resource(Settings{2});
    EXPECT_EQ(world.resource<Settings>()->volume, 2);
    EXPECT_TRUE(world.remove_resource<Settings>());
    EXPECT_FALSE(world.has_resource<Settings>());
    EXPECT_FALSE(world.remove_resource<Settings>());
}

TEST(WorldResources, OptionalAccessGivesNullAndRequiredAccessNamesTheType) {
    World world;
    EXPECT_EQ(world.resource<Gravity>(), nullptr);
    EXPECT_EQ(world.resource_mut<Gravity>(), nullptr);
    try {
        (void)world.res<Gravity>();
        FAIL() << "res<Gravity> of a missing resource returned";
    } catch (const MissingResource& missing) {
        // Only the end of the name is compared, because the spelling of the unnamed namespace in
        // front of it differs between compilers.
        EXPECT_TRUE(missing.type().ends_with("::Gravity")) << missing.type();
        EXPECT_EQ(std::string(missing.what()), "missing resource " + missing.type());
    }
    EXPECT_THROW(world.res_mut<Gravity>(), MissingResource);
}

// Change detection outside a schedule: the test plays the system runner, which advances the tick
// around every run and shows the world the running system's last run.
class WorldChangeTicks : public ::testing::Test {
protected:
    // Enters a run of a system that last ran at `last_run`; returns this run's tick. Writes made
    // after it (until the next run) count as made after this run.
    Tick begin_run(Tick last_run) {
        // Two advances are needed. The first gives this run a tick of its own; the second moves
        // the world past it, so a write made after this call is newer than the returned tick and
        // shows up in a later `begin_run(now)`.
        const Tick now = world.advance_tick();
        world.set_last_run(last_run);
        world.advance_tick();
        return now;
    }
    World world;
};

TEST_F(WorldChangeTicks, ComponentsAreAddedAndChangedRelativeToTheLastRun) {
    const Entity e = world.spawn(Position{});
    // A last run of 0 stands for a system that has not run yet, so the spawn above counts as both
    // added and changed.
    const Tick first = begin_run(0);
    EXPECT_TRUE(world.is_added<Position>(e));
    EXPECT_TRUE(world.is_changed<Position>(e));

    begin_run(first);
    EXPECT_FALSE(world.is_added<Position>(e));
    EXPECT_FALSE(world.is_changed<Position>(e));
    (void)world.get<Position>(e);  // reading marks nothing
    const Tick reader = begin_run(first);
    EXPECT_FALSE(world.is_changed<Position>(e));

    world.get_mut<Position>(e)->x = 3;
    // The write came after `reader` was taken, so a system that last ran at `reader` must see it.
    // The spawn is older than that, hence changed but not added.
    begin_run(reader);
    EXPECT_TRUE(world.is_changed<Position>(e));
    EXPECT_FALSE(world.is_added<Position>(e));

    // Replacing by insert is a change, not an addition.
    const Tick later = begin_run(world.change_tick());
    world.insert(e, Position{9, 9});
    begin_run(later);
    EXPECT_TRUE(world.is_changed<Position>(e));
    EXPECT_FALSE(world.is_added<Position>(e));
    // The entity never had a Velocity: asking about an absent component answers false instead of
    // failing.
    EXPECT_FALSE(world.is_added<Velocity>(e));
}

TEST_F(WorldChangeTicks, ResourcesTrackAddedAndChanged) {
    world.insert_resource(Settings{});
    const Tick first = begin_run(0);
    EXPECT_TRUE(world.resource_added<Settings>());

    const Tick second = begin_run(first);
    EXPECT_FALSE(world.resource_changed<Settings>());
    (void)world.resource<Settings>();
    world.init_resource<Settings>();  // already there: no change
    begin_run(second);
    EXPECT_FALSE(world.resource_changed<Settings>());

    world.mark_resource_changed<Settings>();
    // Same last run as in the check before, so the mark is the only thing that can turn the answer
    // from false to true.
    begin_run(second);
    EXPECT_TRUE(world.resource_changed<Settings>());
    EXPECT_FALSE(world.resource_added<Settings>());
    EXPECT_FALSE(world.resource_changed<Gravity>());
}

}  // namespace
}  // namespace engine::ecs
