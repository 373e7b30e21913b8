/*
 * Steps whole App instances frame by frame and compares what ran with the expected order. Most
 * tests register small systems that append strings to a shared Trace resource, then advance the
 * app with update_with_delta, so the clock is a number chosen by the test. Phases, startup
 * commands, messages and nested schedules are all judged by what the systems left in the world
 * after the frames. The exit test uses run() instead, where a system has to write AppExit to end
 * the loop.
 */
#include "engine/app/app.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/log.hpp"

namespace engine::app {
namespace {

using Trace = std::vector<std::string>;

// Tests that use this call init_resource<Trace>() before their first frame, so that there is a
// vector to append to.
void trace(Sys& sys, std::string what) { sys.world().res_mut<Trace>().push_back(std::move(what)); }

template <typename L>
void add_tracer(App& app, std::string label) {
    // The label serves as both the system's name and the traced text. It is captured by value
    // because the system outlives this call.
    app.add_systems<L>(system(label, [label](Sys& sys) { trace(sys, label); }));
}

// An app with a tracer in every phase, stepped headless with a controlled clock.
class AppFrames : public ::testing::Test {
protected:
    AppFrames() {
        app.init_resource<Trace>();
        add_tracer<PreStartup>(app, "PreStartup");
        add_tracer<Startup>(app, "Startup");
        add_tracer<PostStartup>(app, "PostStartup");
        add_tracer<First>(app, "First");
        add_tracer<PreUpdate>(app, "PreUpdate");
        add_tracer<FixedPreUpdate>(app, "FixedPreUpdate");
        add_tracer<FixedUpdate>(app, "FixedUpdate");
        add_tracer<FixedPostUpdate>(app, "FixedPostUpdate");
        add_tracer<Update>(app, "Update");
        add_tracer<PostUpdate>(app, "PostUpdate");
        add_tracer<Last>(app, "Last");
    }
    // Swapping in an empty vector means that a call returns just the entries added since the
    // previous call.
    Trace take_trace() { return std::exchange(app.world().res_mut<Trace>(), {}); }
    App app;
};

TEST_F(AppFrames, StartupRunsOnceThenEveryFrameRunsThePhasesInOrder) {
    // A delta of 1/64 s is exactly one fixed timestep, so the three fixed phases run once, between
    // PreUpdate and Update.
    app.update_with_delta(1.0 / 64);
    EXPECT_EQ(take_trace(), (Trace{"PreStartup", "Startup", "PostStartup", "First", "PreUpdate", "FixedPreUpdate",
                                   "FixedUpdate", "FixedPostUpdate", "Update", "PostUpdate", "Last"}));
    // With no time added, no fixed step is due and the fixed phases drop out. The startup phases
    // have already had their one run.
    app.update_with_delta(0.0);
    EXPECT_EQ(take_trace(), (Trace{"First", "PreUpdate", "Update", "PostUpdate", "Last"}));
    EXPECT_EQ(app.world().res<FrameCount>().value, 2u);
}

TEST_F(AppFrames, FixedStepsFollowTheVirtualClock) {
    auto fixed_steps = [&] {
        int steps = 0;
        for (const std::string& entry : take_trace()) {
            // The comparison is a bool and adds 1 or 0, so this counts the FixedUpdate entries.
            steps += entry == "FixedUpdate";
        }
        return steps;
    };
    // Multiples of 1/64 are exact in binary floating point, so three steps leave no remainder to
    // disturb the later counts.
    app.update_with_delta(3.0 / 64);
    EXPECT_EQ(fixed_steps(), 3);
    app.update_with_delta(10.0);  // a long hitch steps at most 0.25 s of game time
    // 0.25 s divided by 1/64 s is 16 steps. The other 9.75 s never reach the virtual clock, so
    // they cause no catch-up steps in later frames.
    EXPECT_EQ(fixed_steps(), 16);
    app.world().res_mut<VirtualTime>().pause();
    app.update_with_delta(1.0 / 64);
    EXPECT_EQ(fixed_steps(), 0);
    // Real time takes in all three deltas uncut, the hitch and the paused frame included. Virtual
    // time gets 3/64 s and the capped 0.25 s, and fixed time is 3 + 16 = 19 steps of 1/64 s.
    EXPECT_DOUBLE_EQ(app.world().res<RealTime>().elapsed, 3.0 / 64 + 10.0 + 1.0 / 64);
    EXPECT_DOUBLE_EQ(app.world().res<VirtualTime>().elapsed, 3.0 / 64 + 0.25);
    EXPECT_DOUBLE_EQ(app.world().res<FixedTime>().elapsed, 19.0 / 64);
}

TEST(AppFrameCount, Wraps) {
    App app;
    // The count is unsigned 32-bit, so one more frame takes it from UINT32_MAX to 0.
    app.world().res_mut<FrameCount>().value = UINT32_MAX;
    app.update_with_delta(0.0);
    EXPECT_EQ(app.world().res<FrameCount>().value, 0u);
}

struct Spawned {};

TEST(AppStartup, CommandsOfEachStartupPhaseAreVisibleToTheNext) {
    App app;
    app.init_resource<Trace>();
    app.add_systems<PreStartup>(system("spawn", [](Sys& sys) { sys.commands().spawn(Spawned{}); }));
    app.add_systems<Startup>(system("count", [](Sys& sys) {
        // Sees the one entity queued in PreStartup and records 1. The entity spawned below is
        // still queued here, and first shows up in the count of 2 in PostStartup.
        trace(sys, std::to_string(sys.query<Spawned>().count()));
        sys.commands().spawn(Spawned{});
    }));
    app.add_systems<PostStartup>(
        system("count_again", [](Sys& sys) { trace(sys, std::to_string(sys.query<Spawned>().count())); }));
    app.update_with_delta(0.0);
    // A second frame would lengthen the trace if a startup phase ran again.
    app.update_with_delta(0.0);
    EXPECT_EQ(app.world().res<Trace>(), (Trace{"1", "2"}));
}

struct Shot {
    int id = 0;
};

TEST(AppMessages, LiveTwoFramesAndEachReaderSeesThemOnce) {
    App app;
    app.add_message<Shot>().init_resource<Trace>();
    // The systems capture this by reference, so the loop below sets both the id that is written
    // and the frames on which slow_reader runs.
    int frame = 0;
    // The reader runs before the writer in the frame: it sees frame N's message in frame N+1.
    app.add_systems<Update>(chain(system("reader",
                                         [](Sys& sys) {
                                             for (const Shot& shot : sys.read<Shot>()) {
                                                 trace(sys, "update saw " + std::to_string(shot.id));
                                             }
                                         }),
                                  system("writer", [&frame](Sys& sys) { sys.write(Shot{frame}); })));
    // A reader that runs every other frame still sees every message once.
    app.add_systems<Last>(system("slow_reader", [&frame](Sys& sys) {
                              for (const Shot& shot : sys.read<Shot>()) {
                                  trace(sys, "last saw " + std::to_string(shot.id));
                              }
                          }).run_if([&frame](Sys&) { return frame % 2 == 1; }));
    // Frame 0 writes 0 after the reader has run. Frame 1 reads 0 in Update, writes 1, and
    // slow_reader then catches up on 0 and 1. Frame 2 reads 1, and frame 3 reads 2 before
    // slow_reader sees 2 and 3.
    for (frame = 0; frame < 4; ++frame) {
        app.update_with_delta(0.0);
    }
    EXPECT_EQ(app.world().res<Trace>(), (Trace{"update saw 0", "last saw 0", "last saw 1", "update saw 1",
                                               "update saw 2", "last saw 2", "last saw 3"}));
    // Plain code writes too; a message left unread for two frames is gone.
    app.world().write(Shot{99});
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    // A new cursor has read nothing, so it would return 99 if the message were still held. Its
    // absence means that the message expired, not that it was read before.
    ecs::MessageCursor<Shot> fresh;
    for (const Shot& shot : app.world().read(fresh)) {
        EXPECT_NE(shot.id, 99);
    }
}

TEST(AppExitCode, RunStopsAfterTheFrameThatAskedAndReturnsTheCode) {
    App app;
    app.add_systems<Update>(system("quit_on_third_frame", [](Sys& sys) {
        const auto frame = sys.res<FrameCount>().value;
        // The count is 0 during the first frame and goes up after Update has run, so 2 means the
        // third frame. Once that frame is complete it stands at 3.
        if (frame == 2) {
            sys.write(AppExit{0});
            // Two exits in one frame: the run returns 3, not the 0 that was written first.
            sys.write(AppExit{3});
        }
    }));
    EXPECT_EQ(app.run(), 3);
    EXPECT_EQ(app.world().res<FrameCount>().value, 3u);
    EXPECT_EQ(app.exit_code(), 3);
}

TEST(AppPlugins, ASecondPluginOfTheSameNameIsRefusedAndLogged) {
    App app;
    int builds = 0;
    auto build = [&builds](App&) { ++builds; };
    EXPECT_TRUE(app.add_plugin("brickfire::scene::ScenesPlugin", build));
    log::Capture capture;
    // The refused call must not invoke build either. Three calls with two builds show that the
    // name is checked first.
    EXPECT_FALSE(app.add_plugin("brickfire::scene::ScenesPlugin", build));
    EXPECT_TRUE(app.add_plugin("engine::math::TransformPlugin", build));
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(capture.contains(log::Level::warn, "brickfire::scene::ScenesPlugin is already added"));
    EXPECT_TRUE(app.has_plugin("engine::math::TransformPlugin"));
}

// A program's own schedules, run from the engine's phases and replaced wholesale, as a scene
// switch does.
namespace program {
// Shares its unqualified name with the engine's phase but is another type. Inside engine::app a
// plain Update still means the engine's label.
struct Update {};
}  // namespace program

struct SceneRuns {
    std::vector<int> counts;
};

TEST(AppProgramSchedules, RunFromAnEngineSystemAndDropTheirStateWhenRemoved) {
    App app;
    app.init_resource<SceneRuns>().init_resource<Trace>();
    app.add_systems<Update>(system("run_scene_update", [](Sys& sys) { run_schedule<program::Update>(sys.world()); }));
    auto add_scene = [&app] {
        app.world().res_mut<Schedules>().add_systems<program::Update>(system("scene_counter", [](Sys& sys) {
            // The local lives with the system in its schedule. It counts 1, 2 over two frames and
            // begins at 1 again once the schedule has been removed and added anew.
            int& runs = sys.local<int>();
            sys.world().res_mut<SceneRuns>().counts.push_back(++runs);
        }));
    };
    add_scene();
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    // The engine's own Update label is not the program's.
    EXPECT_EQ(app.world().res<Schedules>().contains<program::Update>(), true);
    // If labels were matched by unqualified name, scene_counter would appear in this list too.
    EXPECT_EQ(app.world().res_mut<Schedules>().get<Update>()->order(), (std::vector<std::string>{"run_scene_update"}));

    EXPECT_TRUE(app.world().res_mut<Schedules>().remove<program::Update>());
    app.update_with_delta(0.0);  // no scene schedule: the runner does nothing
    add_scene();
    app.update_with_delta(0.0);
    EXPECT_EQ(app.world().res<SceneRuns>().counts, (std::vector<int>{1, 2, 1}));
}

TEST(AppErrors, AFailingSystemDoesNotStopTheFrame) {
    App app;
    app.init_resource<Trace>();
    struct NotThere {};
    // PreUpdate comes before Last in the frame, so the Last entry in the trace proves that the
    // phases after the failure still ran.
    app.add_systems<PreUpdate>(system("needs_resource", [](Sys& sys) { (void)sys.res<NotThere>(); }));
    add_tracer<Last>(app, "Last");
    log::Capture capture;
    app.update_with_delta(0.0);
    EXPECT_TRUE(capture.contains(log::Level::warn, "system needs_resource failed: missing resource"));
    EXPECT_EQ(app.world().res<Trace>(), (Trace{"Last"}));
}

}  // namespace
}  // namespace engine::app
