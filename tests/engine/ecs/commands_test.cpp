/*
 * Checks that a command queue records changes to a world and carries them out later, in the order
 * they were queued. The tests put spawns, inserts, removals, parent links and resources on a
 * Commands built over a World, look at the world, call apply and look again. Entity ids are handed
 * out at queue time so that later commands can name them, while component changes wait for apply.
 * Targets that die before their command's turn give a warning instead of a failure.
 */
#include "engine/ecs/commands.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/log.hpp"

namespace engine::ecs {
namespace {

struct Health {
    int value = 0;
};
struct Score {
    int total = 0;
};

TEST(Commands, NothingHappensUntilApplyAndThenEverythingInOrder) {
    World world;
    const Entity existing = world.spawn(Health{1});
    Commands commands(world);

    const Entity parent = commands.spawn(Name{"parent"});
    const Entity child = commands.spawn(Name{"child"}, Health{5});
    commands.add_child(parent, child);
    commands.insert(existing, Health{2});
    commands.insert(existing, Health{3});
    // The spawn with Health{5} is applied first, so this removal has something to remove and child
    // ends up without Health.
    commands.remove<Health>(child);
    commands.insert_resource(Score{7});
    // By its turn the insert has put Score{7} in place; init_resource must leave that alone, so
    // total stays 7 rather than going back to 0.
    commands.init_resource<Score>();

    // The ids exist at once; the components come with apply.
    EXPECT_TRUE(world.alive(child));
    EXPECT_FALSE(world.has<Name>(child));
    EXPECT_EQ(world.get<Health>(existing)->value, 1);
    EXPECT_FALSE(world.has_resource<Score>());

    commands.apply();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(world.get<Name>(child)->value, "child");
    EXPECT_FALSE(world.has<Health>(child));
    EXPECT_EQ(world.parent(child), parent);
    EXPECT_EQ(world.get<Health>(existing)->value, 3);
    EXPECT_EQ(world.res<Score>().total, 7);
}

TEST(Commands, DespawnIsRecursive) {
    World world;
    const Entity root = world.spawn();
    const Entity child = world.spawn();
    const Entity grandchild = world.spawn();
    world.add_child(root, child);
    world.add_child(child, grandchild);
    Commands commands(world);
    commands.despawn(root);
    commands.apply();
    EXPECT_EQ(world.entity_count(), 0u);
}

TEST(Commands, CommandsOnEntitiesGoneByThenAreSkippedWithAWarning) {
    World world;
    const Entity doomed = world.spawn(Health{1});
    Commands commands(world);
    commands.despawn(doomed);
    commands.insert(doomed, Health{2});
    // The inner world.spawn() runs at once, outside the queue. That entity outlives the skipped
    // link and is the one counted at the end.
    commands.add_child(doomed, world.spawn());
    commands.remove<Health>(doomed);
    // The warnings are produced while the queue is applied, so the capture has to exist before
    // apply.
    log::Capture capture;
    commands.apply();
    EXPECT_TRUE(capture.contains(log::Level::warn, "command insert skipped"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "command add_child skipped"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "command remove skipped"));
    EXPECT_FALSE(world.alive(doomed));
    EXPECT_EQ(world.entity_count(), 1u);
}

TEST(Commands, MoveOnlyValuesAndQueuedButNeverAppliedValuesAreReleased) {
    World world;
    auto token = std::make_shared<int>(1);
    {
        Commands commands(world);
        // The queued value holds a copy of token, so the use count shows who owns it: 2 while it
        // sits in the queue, 1 once the queue is destroyed without apply.
        commands.spawn(std::make_unique<std::shared_ptr<int>>(token));
        EXPECT_EQ(token.use_count(), 2);
    }
    EXPECT_EQ(token.use_count(), 1);
    Commands commands(world);
    const Entity e = commands.spawn(std::make_unique<std::shared_ptr<int>>(token));
    commands.apply();
    EXPECT_EQ(**world.get<std::unique_ptr<std::shared_ptr<int>>>(e), token);
}

}  // namespace
}  // namespace engine::ecs
