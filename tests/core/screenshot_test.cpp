/*
 * Exercises the automated screenshot run, the numbering of screenshot files, the F12 shortcut and
 * the reset of input. The pure functions are called directly; the systems run in an app, where
 * they spawn request entities that the fixture finds with a query, and each test decides whether a
 * request is saved, fails, is dropped or stays open. Updates are run one by one with a chosen
 * delta, so tests can state exact frame numbers. The switches live in the process environment, so
 * a test sets them before the update that should see them, and the fixture clears them before and
 * after.
 */
#include "src/core/screenshot.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/window/input.hpp"
#include "src/core/env.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::screenshot {
namespace {

using engine::app::App;
using engine::render::Screenshot;
using engine::render::ScreenshotSaved;
using engine::window::ButtonInput;
using engine::window::KeyCode;
using engine::window::MouseButton;

// One row of switch texts and the plan they should give. An empty optional in time or frame stands
// for an unset switch, as opposed to one set to an empty text. A planned_time without a value
// means that the shot goes by the frame.
struct PlanCase {
    std::optional<std::string> time;
    std::optional<std::string> frame;
    std::optional<float> planned_time;
    uint32_t planned_frame;
};

class AutoshotPlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(AutoshotPlanTable, ReadsTimeOrFrameWithTheirFallbacks) {
    const AutoshotPlan plan = autoshot_plan(GetParam().time, GetParam().frame);
    EXPECT_EQ(plan.time, GetParam().planned_time);
    EXPECT_EQ(plan.frame, GetParam().planned_frame);
}

// The frame falls back to 300 when it is unset or isn't a whole number that fits; one leading plus
// is accepted. A time has to be a finite number with nothing after it, otherwise it counts as not
// given and the frame is still read, as in "abc" with "120". The largest accepted frame is
// 4294967235, because the exit comes 60 frames later and 4294967235 + 60 = 4294967295, the largest
// uint32_t.
INSTANTIATE_TEST_SUITE_P(
    Switches, AutoshotPlanTable,
    ::testing::Values(
        PlanCase{std::nullopt, std::nullopt, std::nullopt, 300}, PlanCase{std::nullopt, "+120", std::nullopt, 120},
        PlanCase{std::nullopt, "120", std::nullopt, 120}, PlanCase{std::nullopt, "12a", std::nullopt, 300},
        PlanCase{std::nullopt, "-5", std::nullopt, 300}, PlanCase{std::nullopt, "", std::nullopt, 300},
        PlanCase{std::nullopt, "1.5", std::nullopt, 300}, PlanCase{std::nullopt, "++5", std::nullopt, 300},
        PlanCase{std::nullopt, "4294967235", std::nullopt, 4294967235u},
        // The exit frame would wrap past 2^32.
        PlanCase{std::nullopt, "4294967236", std::nullopt, 300},
        PlanCase{std::nullopt, "99999999999", std::nullopt, 300}, PlanCase{"2.5", "120", 2.5f, 120},
        PlanCase{"+1e1", std::nullopt, 10.0f, 300}, PlanCase{"abc", "120", std::nullopt, 120},
        PlanCase{"nan", std::nullopt, std::nullopt, 300}, PlanCase{"inf", std::nullopt, std::nullopt, 300},
        PlanCase{"2.5s", std::nullopt, std::nullopt, 300}));

// The call both reads and advances the counter. From 0, shot-0 is taken, so shot-1 is returned and
// the counter moves one past it to 2; the second call finds shot-2 taken, returns shot-3 and
// leaves 4.
TEST(NextScreenshotPath, SkipsNumbersWhoseFilesExist) {
    engine::testing::TempFolder folder;
    folder.put("shot-0.png", "earlier");
    folder.put("shot-2.png", "earlier");
    uint32_t counter = 0;
    EXPECT_EQ(next_screenshot_path(folder.path(), counter), folder.path() / "shot-1.png");
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(next_screenshot_path(folder.path(), counter), folder.path() / "shot-3.png");
    EXPECT_EQ(counter, 4u);
}

// An app without renderer: the test plays the renderer's part by answering screenshot requests.
class Screenshots : public ::testing::Test {
protected:
    // Switches inherited from the surrounding shell would change the plan, so they are removed
    // before a test body runs. The input resources are inserted by hand for the systems that read
    // or reset them.
    Screenshots() {
        for (const char* name : {"BKFR_AUTOSHOT", "BKFR_AUTOSHOT_TIME", "BKFR_AUTOSHOT_FRAME"}) {
            env::remove(name);
        }
        app.insert_resource(ButtonInput<KeyCode>{});
        app.insert_resource(ButtonInput<MouseButton>{});
        app.insert_resource(engine::window::AccumulatedMouseMotion{});
        app.insert_resource(engine::window::AccumulatedMouseScroll{});
    }
    // The environment outlasts the fixture, so a switch left set here would still be on for later
    // tests in the same process.
    ~Screenshots() override {
        for (const char* name : {"BKFR_AUTOSHOT", "BKFR_AUTOSHOT_TIME", "BKFR_AUTOSHOT_FRAME"}) {
            env::remove(name);
        }
    }

    // The path of every screenshot request alive now.
    std::vector<std::filesystem::path> requests() {
        std::vector<std::filesystem::path> paths;
        for (auto [entity, request] : app.world().query<Screenshot>()) {
            paths.push_back(request.path);
        }
        return paths;
    }
    // Completes every pending request the way the renderer does: trigger, then despawn.
    void answer_requests(bool ok) {
        // The entities are collected first, so that nothing is despawned while the query is still
        // being walked.
        std::vector<engine::ecs::Entity> entities;
        for (auto [entity, request] : app.world().query<Screenshot>()) {
            entities.push_back(entity);
        }
        for (engine::ecs::Entity entity : entities) {
            // The event is aimed at the entity, so it has to be triggered while that entity still
            // exists.
            app.world().trigger(ScreenshotSaved{"", ok, ok ? "" : "disk full"}, entity);
            app.world().despawn(entity);
        }
    }
    // Runs frames until the app asks to exit or `limit` frames have run; the frames run.
    int run_until_exit(int limit) {
        int frames = 0;
        // The limit keeps a test from hanging when no exit is requested; callers tell the two
        // endings apart by the exit code or the returned count.
        while (!app.exit_code() && frames < limit) {
            app.update_with_delta(1.0 / 60.0);
            ++frames;
        }
        return frames;
    }
    // The count goes up with each update, so between updates it holds the number of the next
    // frame: once frame 20 has run it reads 21.
    uint32_t frame() { return app.world().res<engine::app::FrameCount>().value; }

    App app;
};

TEST_F(Screenshots, AutoshotAtAFrameExitsSixtyFramesLaterWithSuccess) {
    env::set("BKFR_AUTOSHOT", "out.png");
    env::set("BKFR_AUTOSHOT_FRAME", "+20");
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(auto_screenshot));
    // These are frames 0 to 19, so the shot planned for frame 20 must not be requested yet.
    run_until_exit(20);
    EXPECT_TRUE(requests().empty());
    app.update_with_delta(1.0 / 60.0);  // frame 20
    EXPECT_EQ(requests(), std::vector<std::filesystem::path>{"out.png"});
    answer_requests(true);
    // The shot was requested in frame 20 and frames 21 to 80 follow, which makes 60 updates. The
    // answer came at once, so this also shows that an early save doesn't bring the exit forward.
    EXPECT_EQ(run_until_exit(200), 60);
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_EQ(frame(), 81u) << "the exit frame is 80";
}

// With both switches set, the time decides. At 0.1 seconds per update, a shot at frame 3 would
// come with at most 0.4 seconds elapsed and fail the check for 0.5.
TEST_F(Screenshots, AutoshotAtATimeIgnoresTheFrameAndShootsOnce) {
    env::set("BKFR_AUTOSHOT", "out.png");
    env::set("BKFR_AUTOSHOT_TIME", "0.5");
    env::set("BKFR_AUTOSHOT_FRAME", "3");
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(auto_screenshot));
    while (requests().empty() && frame() < 100) {
        app.update_with_delta(0.1);
    }
    EXPECT_NEAR(app.world().res<engine::app::RealTime>().elapsed, 0.5, 1e-9);
    // The count already points at the next frame, so the shot's own frame is one less; the exit
    // frame below is corrected the same way.
    const uint32_t shot_frame = frame() - 1;
    answer_requests(true);
    run_until_exit(200);
    EXPECT_EQ(app.exit_code(), 0);
    EXPECT_EQ(frame() - 1, shot_frame + 60);
}

// What the renderer does with the automated shot's request.
enum class Answer { WriteFails, Dropped, NeverCaptured };

// The name becomes the test's suffix, and reason is a piece of the error message that has to
// appear in the log.
struct FailureCase {
    const char* name;
    const char* path;
    Answer answer;
    const char* reason;
};

// WithParamInterface adds the parameter to a fixture that already descends from ::testing::Test;
// TestWithParam would bring in that base a second time.
class AutoshotFailure : public Screenshots, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AutoshotFailure, ExitsWithFailureAtTheExitFrameAndSaysWhy) {
    engine::log::Capture capture;
    env::set("BKFR_AUTOSHOT", GetParam().path);
    env::set("BKFR_AUTOSHOT_FRAME", "5");
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(auto_screenshot));
    // Frames 0 to 5 run here, so a request planned for frame 5 is open when the answer is played.
    run_until_exit(6);
    switch (GetParam().answer) {
        case Answer::WriteFails: answer_requests(false); break;
        case Answer::Dropped:
            // The loop stops right after the despawn, so the query isn't stepped on once its
            // entity is gone. Without a request it does nothing.
            for (auto [entity, request] : app.world().query<Screenshot>()) {
                app.world().despawn(entity);
                break;
            }
            break;
        case Answer::NeverCaptured: break;
    }
    run_until_exit(200);
    EXPECT_EQ(app.exit_code(), 1);
    // The exit frame is 5 + 60 = 65 for each row, even when the failure is known long before, and
    // the count reads 66 once that frame has run.
    EXPECT_EQ(frame(), 66u) << "the exit frame is 65";
    EXPECT_TRUE(capture.contains(engine::log::Level::err, GetParam().reason));
    EXPECT_TRUE(requests().empty()) << "no request outlives the run";
}

// The empty path row also uses the Dropped answer, but it has to be reported as an empty switch
// and not as a request that went away.
INSTANTIATE_TEST_SUITE_P(Outcomes, AutoshotFailure,
                         ::testing::Values(FailureCase{"WriteFailed", "out.png", Answer::WriteFails, "disk full"},
                                           FailureCase{"RequestDropped", "out.png", Answer::Dropped, "went away"},
                                           FailureCase{"NeverCaptured", "out.png", Answer::NeverCaptured,
                                                       "was never captured"},
                                           FailureCase{"EmptyPath", "", Answer::Dropped, "BKFR_AUTOSHOT is empty"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screenshots, AutoshotWaitsForACapturedShotStillBeingWritten) {
    env::set("BKFR_AUTOSHOT", "out.png");
    env::set("BKFR_AUTOSHOT_FRAME", "0");
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(auto_screenshot));
    app.update_with_delta(1.0 / 60.0);
    for (auto [entity, request] : app.world().query<Screenshot>()) {
        app.world().insert(entity, engine::render::ScreenshotCaptured{});
        break;
    }
    // The exit would be due at frame 60, which passes during these 100 updates. Being marked as
    // captured holds it back until the write is answered.
    EXPECT_EQ(run_until_exit(100), 100);
    EXPECT_FALSE(app.exit_code().has_value());
    answer_requests(true);
    // Once the answer is in, the overdue exit has to come within two frames.
    run_until_exit(2);
    EXPECT_EQ(app.exit_code(), 0);
}

TEST_F(Screenshots, AutoshotDoesNothingWithoutTheSwitch) {
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(auto_screenshot));
    // 400 frames run past the fallback shot frame 300 and its exit frame 360, so a shot taken by
    // default would show up here.
    EXPECT_EQ(run_until_exit(400), 400);
    EXPECT_TRUE(requests().empty());
}

TEST_F(Screenshots, ResetInputStateClearsEverythingOnlyDuringAutomatedRuns) {
    // The condition is evaluated again on each update, so setting the switch between two updates
    // is enough to turn the reset on.
    app.add_systems<engine::app::PreUpdate>(BKFR_SYSTEM(reset_input_state).run_if(autoshot_enabled));
    auto press_everything = [&] {
        app.world().res_mut<ButtonInput<KeyCode>>().press(KeyCode::F12);
        app.world().res_mut<ButtonInput<MouseButton>>().press(MouseButton::left());
        app.world().res_mut<engine::window::AccumulatedMouseMotion>().delta = {3.0f, 4.0f};
        app.world().res_mut<engine::window::AccumulatedMouseScroll>() = {engine::window::ScrollUnit::Pixel, {0, 2}};
    };
    press_everything();
    app.update_with_delta(0.0);
    EXPECT_TRUE(app.world().res<ButtonInput<KeyCode>>().pressed(KeyCode::F12));
    // An empty text still enables the reset: the condition goes by whether the switch is set, not
    // by its value.
    env::set("BKFR_AUTOSHOT", "");
    app.update_with_delta(0.0);
    const auto& keys = app.world().res<ButtonInput<KeyCode>>();
    EXPECT_FALSE(keys.pressed(KeyCode::F12));
    EXPECT_FALSE(keys.just_pressed(KeyCode::F12));
    EXPECT_TRUE(app.world().res<ButtonInput<MouseButton>>().get_pressed().empty());
    EXPECT_EQ(app.world().res<engine::window::AccumulatedMouseMotion>().delta, glm::vec2(0.0f));
    EXPECT_EQ(app.world().res<engine::window::AccumulatedMouseScroll>().delta, glm::vec2(0.0f));
    // The reset zeroes the scrolled amount but keeps the unit, which press_everything had set to
    // Pixel.
    EXPECT_EQ(app.world().res<engine::window::AccumulatedMouseScroll>().unit, engine::window::ScrollUnit::Pixel);
}

// Runs in a temporary working folder, where F12 puts its "screenshots" folder.
class SaveScreenshot : public Screenshots {
protected:
    // The old folder is read in the initializer, before the body changes it, so it can be restored
    // later.
    SaveScreenshot() : previous(std::filesystem::current_path()) { std::filesystem::current_path(folder.path()); }
    // A destructor body runs before the members are destroyed, so the process has left the
    // temporary folder before the folder object goes away.
    ~SaveScreenshot() override { std::filesystem::current_path(previous); }

    // Plays one fresh key press and one frame. The previous call left the key down, so it is
    // released and cleared first; without that, the next press might not count as new. The last
    // clear keeps this press from being seen again by a later update.
    void press_f12() {
        auto& keys = app.world().res_mut<ButtonInput<KeyCode>>();
        keys.release(KeyCode::F12);
        keys.clear();
        keys.press(KeyCode::F12);
        app.update_with_delta(0.0);
        keys.clear();
    }

    engine::testing::TempFolder folder;
    std::filesystem::path previous;
};

TEST_F(SaveScreenshot, F12NumbersShotsAndNeverReusesAnExistingFile) {
    engine::log::Capture capture;
    folder.put("screenshots/shot-0.png", "from an earlier run");
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(save_screenshot));
    app.update_with_delta(0.0);
    EXPECT_TRUE(requests().empty()) << "no key, no shot";
    for (int i = 0; i < 3; ++i) {
        press_f12();
        // The test writes the file in the renderer's place, so the next press finds this number
        // taken on disk, just like shot-0 from the earlier run.
        folder.put("screenshots/shot-" + std::to_string(i + 1) + ".png", "written");
        answer_requests(true);
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "screenshots"));
    for (const char* line :
         {"saving screenshots/shot-1.png", "saving screenshots/shot-2.png", "saving screenshots/shot-3.png"}) {
        EXPECT_TRUE(capture.contains(engine::log::Level::info, line)) << line;
    }
    EXPECT_FALSE(capture.contains(engine::log::Level::info, "saving screenshots/shot-0.png"));
}

}  // namespace
}  // namespace brickfire::screenshot
