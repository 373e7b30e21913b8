/*
 * Checks observers, functions that a world runs at once when a matching event is triggered. The
 * tests register observers for an event type, either for the whole world or for one target entity,
 * then call trigger and compare the lines the observers wrote to a Log resource. An observer is
 * itself an entity, so its lifetime follows despawns, including that of its target. The last tests
 * change the set of observers during a trigger and let observers throw.
 */
#include "engine/ecs/observers.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/log.hpp"
#include "engine/ecs/world.hpp"

namespace engine::ecs {
namespace {

struct Ready {
    int scene = 0;
};
struct Other {};
using Log = std::vector<std::string>;

class ObserversTest : public ::testing::Test {
protected:
    ObserversTest() { world.init_resource<Log>(); }
    // Builds an observer that logs its label, the scene number and "@" if a target was given:
    // "scene" seeing Ready{1} on an entity writes "scene:1@". The label is captured by value
    // because the function outlives this call.
    ObserverFn<Ready> record(std::string who) {
        return [who](World& w, const Ready& ready, Entity target) {
            w.res_mut<Log>().push_back(who + ":" + std::to_string(ready.scene) + (target.is_none() ? "" : "@"));
        };
    }
    const Log& log() { return world.res<Log>(); }
    World world;
};

TEST_F(ObserversTest, TriggerRunsGlobalAndMatchingTargetedObserversAtOnceInOrder) {
    const Entity scene = world.spawn();
    const Entity elsewhere = world.spawn();
    world.observe<Ready>(record("global"));
    world.observe<Ready>(scene, record("scene"));
    world.observe<Ready>(elsewhere, record("elsewhere"));
    // Listens to another event type, so "other" must not show up in the log after a Ready.
    world.observe<Other>([](World& w, const Other&, Entity) { w.res_mut<Log>().push_back("other"); });

    world.trigger(Ready{1}, scene);
    EXPECT_EQ(log(), (Log{"global:1@", "scene:1@"}));
    world.trigger(Ready{2});
    EXPECT_EQ(log(), (Log{"global:1@", "scene:1@", "global:2"}));
}

TEST_F(ObserversTest, AnObserverIsARootEntityAndDespawningItRemovesIt) {
    const Entity observer = world.observe<Ready>(record("global"));
    EXPECT_TRUE(world.has<Observer>(observer));
    EXPECT_EQ(roots(world), (std::vector<Entity>{observer}));
    world.despawn(observer);
    world.trigger(Ready{1});
    EXPECT_TRUE(log().empty());
}

TEST_F(ObserversTest, ObserversOfAnEntityGoWithIt) {
    const Entity scene = world.spawn();
    const Entity observer = world.observe<Ready>(scene, record("scene"));
    world.despawn(scene);
    EXPECT_FALSE(world.alive(observer));
    // Triggering on the dead entity is allowed and runs nothing, since its observer went with it.
    world.trigger(Ready{1}, scene);
    EXPECT_TRUE(log().empty());

    log::Capture capture;
    EXPECT_TRUE(world.observe<Ready>(scene, record("late")).is_none());
    EXPECT_TRUE(capture.contains(log::Level::warn, "observe skipped"));
    EXPECT_EQ(world.entity_count(), 0u);
}

TEST_F(ObserversTest, AnObserverMayAddAndRemoveObserversWhileRunning) {
    Entity self;
    // self is captured by reference because the id is known only once observe returns; it is set
    // before the first trigger runs the function.
    self = world.observe<Ready>([&self](World& w, const Ready&, Entity) {
        w.res_mut<Log>().push_back("once");
        w.despawn(self);
        w.observe<Ready>([](World& w2, const Ready&, Entity) { w2.res_mut<Log>().push_back("next"); });
    });
    world.trigger(Ready{});
    // The first trigger logs "once", removes that observer and adds the next one, which has to
    // wait for this second trigger. Had it joined the first, the log would hold "next" twice.
    world.trigger(Ready{});
    EXPECT_EQ(log(), (Log{"once", "next"}));
}

TEST_F(ObserversTest, AThrowingObserverIsLoggedByNameAndTheOthersStillRun) {
    const Entity failing = world.observe<Ready>([](World&, const Ready&, Entity) { throw std::runtime_error("bad"); });
    world.observe<Ready>(record("after"));
    // An int carries no message to log, so this takes the "unknown error" path, unlike the
    // runtime_error above.
    world.observe<Ready>([](World&, const Ready&, Entity) { throw 7; });
    log::Capture capture;
    world.trigger(Ready{2});
    EXPECT_EQ(log(), (Log{"after:2"}));
    EXPECT_TRUE(capture.contains(log::Level::warn, fmt::format("observer {} of ", failing)));
    EXPECT_TRUE(capture.contains(log::Level::warn, "Ready failed: bad"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "failed: unknown error"));
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 2u);
}

}  // namespace
}  // namespace engine::ecs
