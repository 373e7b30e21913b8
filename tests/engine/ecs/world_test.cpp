#include "engine/ecs/world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
    EXPECT_FALSE(world.alive(Entity{0, 0}));
}

TEST(WorldComponents, InsertOnADeadEntityIsRefusedAndLogged) {
    World world;
    const Entity e = world.spawn();
    world.despawn(e);
    log::Capture capture;
    EXPECT_EQ(world.insert(e, Position{}), nullptr);
    EXPECT_TRUE(capture.contains(log::Level::warn, "insert skipped"));
    EXPECT_EQ(world.query<Position>().count(), 0u);
}

TEST(WorldComponents, MoveOnlyComponentsAreStoredAndReleasedOnRemove) {
    World world;
    auto shared = std::make_shared<int>(7);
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
        world.remove<Position>(spawned[i]);
    }
    world.insert(spawned[0], Position{100, 0});
    world.insert(spawned[4], Position{104, 0});

    std::vector<float> seen;
    for (auto [e, p] : world.query<Position>()) {
        seen.push_back(p.x);
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 5, 9, 100, 104}));
}

}  // namespace
}  // namespace engine::ecs
