/*
 * Runs Schedule objects directly against a World, without an App. The order tests feed sets of
 * constraints to a schedule and compare both its computed order and the trace its systems leave.
 * The tests after them check what happens around a single system run: its condition, its local
 * state, its queued commands, its view of changes and the handling of exceptions. The last group
 * covers Schedules, the registry keyed by label type, from which run_schedule takes a schedule for
 * the length of its run and then puts it back.
 */
#include "engine/app/schedule.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/log.hpp"

namespace engine::app {
namespace {

using Trace = std::vector<std::string>;

struct CameraSet {};
struct LateSet {};

// BKFR_SYSTEM names a system after its function, and these functions push that same name. One list
// can therefore be compared with both the trace and order().
void load(Sys& sys) { sys.world().res_mut<Trace>().push_back("load"); }
void move(Sys& sys) { sys.world().res_mut<Trace>().push_back("move"); }
void look(Sys& sys) { sys.world().res_mut<Trace>().push_back("look"); }
void draw(Sys& sys) { sys.world().res_mut<Trace>().push_back("draw"); }
void save(Sys& sys) { sys.world().res_mut<Trace>().push_back("save"); }

// One row of the order table: add fills an empty schedule, and expected is checked against both
// the systems' own trace and the order that the schedule reports.
struct OrderCase {
    std::string what;
    std::function<void(Schedule&)> add;
    Trace expected;
};

class ScheduleOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ScheduleOrder, RunsInConstraintOrderAndRegistrationOrderOtherwise) {
    World world;
    world.init_resource<Trace>();
    Schedule schedule("test");
    GetParam().add(schedule);
    schedule.run(world);
    EXPECT_EQ(world.res<Trace>(), GetParam().expected);
    EXPECT_EQ(schedule.order(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleOrder,
    ::testing::Values(
        OrderCase{"no constraints: registration order",
                  [](Schedule& s) { s.add_systems(group(BKFR_SYSTEM(draw), BKFR_SYSTEM(load), BKFR_SYSTEM(move))); },
                  {"draw", "load", "move"}},
        OrderCase{"after a function registered later",
                  [](Schedule& s) {
                      // The target is not registered yet when the constraint is given, so
                      // constraints have to be resolved when the order is worked out, not when a
                      // system is added.
                      s.add_systems(BKFR_SYSTEM(draw).after(&load));
                      s.add_systems(BKFR_SYSTEM(load));
                  },
                  {"load", "draw"}},
        OrderCase{"before by name",
                  [](Schedule& s) {
                      s.add_systems(BKFR_SYSTEM(move));
                      // A name given as a string works like a function pointer, and here it moves
                      // load ahead of the earlier move.
                      s.add_systems(BKFR_SYSTEM(load).before("move"));
                  },
                  {"load", "move"}},
        OrderCase{"after a set waits for every member",
                  [](Schedule& s) {
                      // The set has no members at this point. Both look and move join it on the
                      // next line and draw has to wait for the two of them, although it was
                      // registered first.
                      s.add_systems(BKFR_SYSTEM(draw).after(CameraSet{}));
                      s.add_systems(chain(BKFR_SYSTEM(look), BKFR_SYSTEM(move)).in_set(CameraSet{}));
                      s.add_systems(BKFR_SYSTEM(load).before(&look));
                  },
                  {"load", "look", "move", "draw"}},
        OrderCase{"chain keeps its order against registration order",
                  [](Schedule& s) { s.add_systems(chain(BKFR_SYSTEM(save), BKFR_SYSTEM(draw), BKFR_SYSTEM(load))); },
                  {"save", "draw", "load"}},
        OrderCase{"a chain of groups orders group against group",
                  [](Schedule& s) {
                      // Registered first, yet it runs last, because before(&save) applies to the
                      // whole chain. Inside the group move and look have no constraint between
                      // them and keep their registration order, while load waits for both.
                      s.add_systems(BKFR_SYSTEM(save));
                      s.add_systems(
                          chain(group(BKFR_SYSTEM(move), BKFR_SYSTEM(look)), BKFR_SYSTEM(load)).before(&save));
                  },
                  {"move", "look", "load", "save"}},
        OrderCase{"set before set through members",
                  [](Schedule& s) {
                      // Neither system names the other. The constraint that draw puts on LateSet
                      // reaches save through its membership and overrides registration order.
                      s.add_systems(BKFR_SYSTEM(save).in_set(LateSet{}));
                      s.add_systems(BKFR_SYSTEM(draw).in_set(CameraSet{}).before(LateSet{}));
                  },
                  {"draw", "save"}},
        OrderCase{"unknown targets and empty sets are ignored",
                  [](Schedule& s) {
                      // None of the three targets matches a system: no such name, a set without
                      // members, and a function that was never added. The constraints have no
                      // effect and registration order decides.
                      s.add_systems(BKFR_SYSTEM(save).after("missing").after(LateSet{}).before(&look));
                      s.add_systems(BKFR_SYSTEM(load));
                  },
                  {"save", "load"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return "case" + std::to_string(info.index); });

TEST(ScheduleOrderDeathTest, ACycleIsABrokenInvariant) {
    Schedule schedule("cyclic");
    // Each of the two waits for the other, so neither can go first.
    schedule.add_systems(BKFR_SYSTEM(load).after(&draw));
    schedule.add_systems(BKFR_SYSTEM(draw).after(&load));
    // EXPECT_DEATH runs the call in a child process, so the abort does not end the test program.
    // The cycle is found while the order is computed, and no system has to run.
    EXPECT_DEATH(schedule.order(), "ordering cycle among load, draw");
}

struct Counter {
    int value = 0;
};
enum class Mode { Walk, Fly };

// Inserting over an existing resource replaces it, which turns Walk into Fly halfway through a
// run.
void toggle(Sys& sys) { sys.world().insert_resource(Mode::Fly); }
// Builds a condition that compares the resource at the time of the call. The wanted mode is copied
// into the closure, so the condition can outlive this function's argument.
Condition mode_is(Mode mode) {
    return [mode](Sys& sys) { return sys.world().res<Mode>() == mode; };
}

TEST(ScheduleConditions, AreEvaluatedJustBeforeTheRunTheyGuard) {
    World world;
    world.init_resource<Trace>();
    world.insert_resource(Mode::Walk);
    Schedule schedule;
    // The mode is Walk when the run starts. toggle changes it to Fly, so move is skipped and draw
    // runs. Conditions evaluated up front for the whole schedule would have given the opposite
    // trace.
    schedule.add_systems(chain(BKFR_SYSTEM(toggle), BKFR_SYSTEM(move).run_if(mode_is(Mode::Walk)),
                               BKFR_SYSTEM(draw).run_if(mode_is(Mode::Fly))));
    schedule.run(world);
    EXPECT_EQ(world.res<Trace>(), (Trace{"draw"}));
}

// Publishes its private run count through the shared Counter, so the test can see which value the
// local has reached.
void count_up(Sys& sys) {
    int& runs = sys.local<int>();
    ++runs;
    sys.world().res_mut<Counter>().value = runs;
}

TEST(ScheduleLocals, BelongToEachSystemAndGoWithTheSchedule) {
    World world;
    world.init_resource<Counter>();
    auto schedule = std::make_unique<Schedule>();
    schedule->add_systems(BKFR_SYSTEM(count_up));
    // The same function under a second name is a system of its own, with its own local.
    schedule->add_systems(system("count_up_again", &count_up));
    for (int i = 0; i < 3; ++i) {
        schedule->run(world);
    }
    // Two systems ran three times each. A local shared between them would have reached 6.
    EXPECT_EQ(world.res<Counter>().value, 3);

    // Assigning the new schedule destroys the old one together with its locals, so the count
    // starts again at 1.
    schedule = std::make_unique<Schedule>();
    schedule->add_systems(BKFR_SYSTEM(count_up));
    schedule->run(world);
    EXPECT_EQ(world.res<Counter>().value, 1);
}

struct Missing {};
void needs_missing(Sys& sys) { (void)sys.res<Missing>(); }
void throws(Sys&) { throw std::runtime_error("bad data"); }
// Queues an entity before it throws, so the test can tell whether the commands of a failed run are
// still applied.
void spawn_but_throw(Sys& sys) {
    sys.commands().spawn(Counter{});
    throw std::runtime_error("half done");
}

TEST(ScheduleErrors, AFailedRunIsLoggedWithTheSystemNameAndTheRestRun) {
    World world;
    world.init_resource<Trace>();
    Schedule schedule;
    // The chain ends with load, whose entry shows that a failure ahead of a system does not keep
    // it from running. needs_missing appears twice, the second time behind a condition that itself
    // throws.
    schedule.add_systems(chain(BKFR_SYSTEM(needs_missing), BKFR_SYSTEM(throws),
                               BKFR_SYSTEM(needs_missing).run_if([](Sys& s) {
                                   (void)s.res<Missing>();
                                   return true;
                               }),
                               BKFR_SYSTEM(spawn_but_throw), BKFR_SYSTEM(load)));
    log::Capture capture;
    schedule.run(world);
    EXPECT_TRUE(capture.contains(log::Level::warn, "system needs_missing failed: missing resource"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "system throws failed: bad data"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "system spawn_but_throw failed: half done"));
    // One warning each for needs_missing, throws, the throwing condition and spawn_but_throw. A
    // condition that fails counts as one failure, and the system it guards does not run and add a
    // fifth.
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 4u);
    for (const log::Record& record : capture.records()) {
        EXPECT_EQ(record.target, "engine::app");
    }
    EXPECT_EQ(world.res<Trace>(), (Trace{"load"}));
    // The failed run's queued commands are dropped with it.
    EXPECT_TRUE(world.query<Counter>().empty());
}

struct Alarm {};
void trigger_then_go_on(Sys& sys) {
    // The observer throws inside this call, but the exception must not come out of it. Otherwise
    // the spawn and the trace entry below would be lost.
    sys.world().trigger(Alarm{});
    sys.commands().spawn(Counter{});
    sys.world().res_mut<Trace>().push_back("went on");
}

TEST(ScheduleErrors, AFailingObserverLeavesTheTriggeringSystemsWorkWhole) {
    World world;
    world.init_resource<Trace>();
    world.observe<Alarm>([](World&, const Alarm&, ecs::Entity) { throw std::runtime_error("observer broke"); });
    Schedule schedule;
    schedule.add_systems(BKFR_SYSTEM(trigger_then_go_on));
    log::Capture capture;
    schedule.run(world);
    EXPECT_EQ(world.res<Trace>(), (Trace{"went on"}));
    EXPECT_EQ(world.query<Counter>().count(), 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "failed: observer broke"));
    // The failure is logged, but it is not put down to the system that triggered the event.
    EXPECT_FALSE(capture.contains(log::Level::warn, "system trigger_then_go_on failed"));
}

struct Position {
    int x = 0;
};
struct Seen {
    std::vector<int> added;
    std::vector<int> changed;
};

// Appends one entry to each list per run, so a skipped run leaves no entry and the list lengths
// show how often the system ran.
void watch(Sys& sys) {
    Seen& seen = sys.world().res_mut<Seen>();
    seen.added.push_back(static_cast<int>(sys.query<ecs::Added<Position>>().count()));
    seen.changed.push_back(static_cast<int>(sys.query<ecs::Changed<Position>>().count()));
}

TEST(ScheduleChangeDetection, IsRelativeToEachSystemsOwnLastRun) {
    World world;
    world.init_resource<Seen>();
    bool watch_enabled = true;
    Schedule schedule;
    // The flag is captured by reference, so the test can switch the system off and on between
    // runs.
    schedule.add_systems(BKFR_SYSTEM(watch).run_if([&](Sys&) { return watch_enabled; }));
    const ecs::Entity first = world.spawn(Position{});

    schedule.run(world);  // sees first as added
    schedule.run(world);  // nothing new
    // Access through get_mut marks the component as changed. It does not count as added again.
    world.get_mut<Position>(first)->x = 1;
    world.spawn(Position{});
    watch_enabled = false;
    schedule.run(world);  // skipped: keeps everything since its last run as new
    world.spawn(Position{});
    watch_enabled = true;
    schedule.run(world);
    // Four runs give three entries because one was skipped. The last run still sees both entities
    // spawned since the second run, so 2 are added. Those two and the write to first make 3
    // changed, as a newly added component also counts as changed.
    EXPECT_EQ(world.res<Seen>().added, (std::vector<int>{1, 0, 2}));
    EXPECT_EQ(world.res<Seen>().changed, (std::vector<int>{1, 0, 3}));
}

// The spawn command returns an entity at once, although the spawn itself is only queued. That lets
// the child be linked to hero within the same batch.
void spawn_hero(Sys& sys) {
    const ecs::Entity hero = sys.commands().spawn(ecs::Name{"hero"});
    sys.commands().add_child(hero, sys.commands().spawn(ecs::Name{"sword"}));
}
void find_hero(Sys& sys) {
    // The sword has a name too, but no children, so the filter leaves hero as the single match. If
    // nothing matches, the result is empty and "none" is traced.
    auto hero = sys.query<ecs::Name, ecs::With<ecs::Children>>().single();
    sys.world().res_mut<Trace>().push_back(hero ? std::get<1>(*hero).value : "none");
}

TEST(ScheduleCommands, AreAppliedBeforeTheNextSystemRuns) {
    World world;
    world.init_resource<Trace>();
    Schedule schedule;
    // find_hero is registered on both sides of the spawning system. The first finds nothing and
    // the second finds the hero, so the commands took effect between two systems, not at the end
    // of the run.
    schedule.add_systems(chain(BKFR_SYSTEM(find_hero), BKFR_SYSTEM(spawn_hero), BKFR_SYSTEM(find_hero)));
    schedule.run(world);
    EXPECT_EQ(world.res<Trace>(), (Trace{"none", "hero"}));
}

struct Label {};
namespace program {
struct Label {};
}  // namespace program

TEST(Schedules, LabelsOfTheSameNameInAnotherNamespaceAreOtherSchedules) {
    World world;
    world.init_resource<Trace>();
    world.insert_resource(Schedules{});
    Schedules& registry = world.res_mut<Schedules>();
    registry.add_systems<Label>(BKFR_SYSTEM(load));
    registry.add_systems<program::Label>(BKFR_SYSTEM(save));
    // A second add under the same label extends the existing schedule instead of replacing it,
    // hence the size of 2 below.
    registry.add_systems<program::Label>(BKFR_SYSTEM(draw));
    EXPECT_EQ(registry.get<Label>()->size(), 1u);
    EXPECT_EQ(registry.get<program::Label>()->size(), 2u);

    EXPECT_TRUE(run_schedule<program::Label>(world));
    EXPECT_EQ(world.res<Trace>(), (Trace{"save", "draw"}));
    EXPECT_TRUE(world.res<Schedules>().contains<program::Label>());  // put back after the run

    EXPECT_TRUE(world.res_mut<Schedules>().remove<program::Label>());
    // Running an absent schedule is not an error. It returns false, as does removing one that is
    // already gone, and the other Label stays in place.
    EXPECT_FALSE(run_schedule<program::Label>(world));
    EXPECT_FALSE(world.res_mut<Schedules>().remove<program::Label>());
    EXPECT_TRUE(world.res<Schedules>().contains<Label>());
}

// Follows one counter through three runs: 1 from the registry, 2 while the test owns the schedule,
// and 3 after it is put back. Any step that rebuilt the schedule would reset the local and end on
// a lower number.
TEST(Schedules, TakeAndPutMoveTheScheduleWithItsState) {
    World world;
    world.init_resource<Counter>();
    world.insert_resource(Schedules{});
    world.res_mut<Schedules>().add_systems<Label>(BKFR_SYSTEM(count_up));
    run_schedule<Label>(world);
    std::unique_ptr<Schedule> taken = world.res_mut<Schedules>().take<Label>();
    // Must be fatal, since the pointer is dereferenced below.
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(world.res<Schedules>().contains<Label>());
    EXPECT_EQ(world.res_mut<Schedules>().take<Label>(), nullptr);
    taken->run(world);
    world.res_mut<Schedules>().put<Label>(std::move(taken));
    run_schedule<Label>(world);
    EXPECT_EQ(world.res<Counter>().value, 3);
}

// While a schedule runs it is out of the registry, so this call creates a new schedule under the
// same label instead of extending the running one.
void replace_own_schedule(Sys& sys) { sys.world().res_mut<Schedules>().add_systems<Label>(BKFR_SYSTEM(load)); }

TEST(Schedules, AScheduleMadeDuringItsOwnRunIsKept) {
    World world;
    world.init_resource<Trace>();
    world.insert_resource(Schedules{});
    world.res_mut<Schedules>().add_systems<Label>(BKFR_SYSTEM(replace_own_schedule));
    // The first run leaves the new schedule in the registry, and the old one must not overwrite it
    // when it would be put back. The second run then executes load. Had the old schedule won, the
    // trace would be empty.
    run_schedule<Label>(world);
    run_schedule<Label>(world);
    EXPECT_EQ(world.res<Trace>(), (Trace{"load"}));
}

}  // namespace
}  // namespace engine::app
