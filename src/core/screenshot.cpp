/*
 * Saves the window on F12 and drives unattended runs that take one picture and then end the
 * program. For such a run auto_screenshot works out its plan each frame, asks the renderer for the
 * shot when it is due, and from 60 frames later looks at the outcome until it can exit. The
 * renderer reports back through an observer, and AutoshotResult carries that report from the
 * request to the exit. A separate plugin wipes player input before the scene sees it, so these
 * runs do not depend on who touches the keyboard.
 */
#include "src/core/screenshot.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "engine/render/screenshot.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window_plugin.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"

namespace brickfire::screenshot {

namespace {

using engine::window::AccumulatedMouseMotion;
using engine::window::AccumulatedMouseScroll;
using engine::window::ButtonInput;
using engine::window::KeyCode;
using engine::window::MouseButton;

constexpr uint32_t exit_delay_frames = 60;
// Must equal the initial value of AutoshotPlan::frame: that one serves an unset variable, this one
// an unusable text.
constexpr uint32_t default_shot_frame = 300;

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::screenshot"); }

// `text` without one leading "+", when the rest does not start with another sign.
std::string_view without_plus(std::string_view text) {
    // std::from_chars takes no leading plus, so "+5" is passed on as "5". "+-5" stays whole and is
    // then refused; stripping it would turn it into a valid -5.
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    return text;
}

// Accepts a text only when the number uses all of it: "12" gives 12, while "12x", " 12" and an
// empty text give none. For uint32_t, "-1" and values too large for 32 bits give none as well.
template <typename T>
std::optional<T> parse_whole(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Queues the automated shot to `path`; its result lands in AutoshotResult.
void take_autoshot(engine::Sys& sys, const std::string& path) {
    auto& result = sys.world().res_mut<AutoshotResult>();
    // Nothing is requested, but the failure is recorded, so the run still ends with status 1 once
    // the delay has passed.
    if (path.empty()) {
        result = {AutoshotResult::State::Failed, "BKFR_AUTOSHOT is empty, so there is no file to write", {}};
        return;
    }
    const engine::ecs::Entity request = engine::render::save_screenshot(sys.world(), path);
    // Looked up again instead of reusing `result`, so nothing depends on that reference outliving
    // the call that changed the world. Pending is stored before the observer is attached, so it
    // cannot overwrite a reported outcome.
    sys.world().res_mut<AutoshotResult>() = {AutoshotResult::State::Pending, {}, request};
    sys.world().observe<engine::render::ScreenshotSaved>(
        request, [](engine::ecs::World& world, const engine::render::ScreenshotSaved& saved, engine::ecs::Entity) {
            // Runs later, when this function has returned, so it finds the resource through the
            // world it is given and captures nothing.
            auto& outcome = world.res_mut<AutoshotResult>();
            outcome.state = saved.ok ? AutoshotResult::State::Written : AutoshotResult::State::Failed;
            outcome.reason = saved.reason;
        });
}

// Ends the run with the shot's outcome. A shot whose frame was captured is being written, which
// ends on its own, so the run waits for it; one never captured (no frame was drawn into the
// window since it was asked for) fails the run now rather than keep it going for ever.
void finish_autoshot(engine::Sys& sys) {
    engine::ecs::World& world = sys.world();
    AutoshotResult& result = world.res_mut<AutoshotResult>();
    if (result.state == AutoshotResult::State::Pending) {
        if (!world.alive(result.request)) {
            result.state = AutoshotResult::State::Failed;
            result.reason = "the screenshot request went away before it was captured";
        } else if (world.has<engine::render::ScreenshotCaptured>(result.request)) {
            // No exit yet: auto_screenshot calls again next frame, until the observer has changed
            // the state.
            return;
        } else {
            // Withdraws the request, so that it cannot still be captured after the run has been
            // declared failed.
            world.despawn(result.request);
            result.state = AutoshotResult::State::Failed;
            result.reason = fmt::format(
                "the window was not drawn in the {} frames after the screenshot was asked for, "
                "so it was never captured",
                exit_delay_frames);
        }
    }
    if (result.state == AutoshotResult::State::Written) {
        sys.write(engine::app::AppExit{0});
        return;
    }
    // NotTaken has no reason of its own. It occurs when no scene ran auto_screenshot on the
    // planned frame: with frame 300 missed, the first call at 360 or later ends up here.
    logger()->error("automated run failed: {}", result.state == AutoshotResult::State::NotTaken
                                                    ? std::string("no screenshot was taken")
                                                    : result.reason);
    sys.write(engine::app::AppExit{1});
}

}  // namespace

AutoshotPlan autoshot_plan(const std::optional<std::string>& time_text, const std::optional<std::string>& frame_text) {
    AutoshotPlan plan;
    // An unusable time leaves plan.time unset, so the frame decides instead. A negative time is
    // finite and accepted, and makes the shot due at once.
    if (time_text) {
        // A time that never comes (NaN) would keep the run going for ever.
        if (auto time = parse_whole<float>(without_plus(*time_text)); time && std::isfinite(*time)) {
            plan.time = *time;
        }
    }
    if (frame_text) {
        auto frame = parse_whole<uint32_t>(without_plus(*frame_text));
        // Keeps plan.frame + 60 from wrapping round: 4294967235 still fits, as its exit frame is
        // 4294967295, while 4294967236 falls back to 300.
        if (frame && *frame <= std::numeric_limits<uint32_t>::max() - exit_delay_frames) {
            plan.frame = *frame;
        } else {
            plan.frame = default_shot_frame;
        }
    }
    return plan;
}

std::optional<std::string> autoshot_path_problem() {
    const std::optional<std::string> path = env::get("BKFR_AUTOSHOT");
    // An unset variable is no problem, as it just means that no automated run was asked for.
    if (path && path->empty()) {
        return "BKFR_AUTOSHOT is set but empty: it must name the screenshot file to write";
    }
    return std::nullopt;
}

// With shot-0.png and shot-1.png present and a counter of 0, this returns shot-2.png and leaves 3.
// The counter moves on even though the file is not written yet, so two quick shots get different
// names. An error while checking counts as "does not exist" and ends the loop.
std::filesystem::path next_screenshot_path(const std::filesystem::path& folder, uint32_t& counter) {
    std::error_code error;
    std::filesystem::path path;
    do {
        path = folder / ("shot-" + std::to_string(counter) + ".png");
        ++counter;
    } while (std::filesystem::exists(path, error));
    return path;
}

void save_screenshot(engine::Sys& sys) {
    if (!sys.res<ButtonInput<KeyCode>>().just_pressed(KeyCode::F12)) {
        return;
    }
    const std::filesystem::path folder = "screenshots";
    std::error_code ignored;  // a folder that cannot be made fails the save, which the renderer reports
    std::filesystem::create_directories(folder, ignored);
    // The counter belongs to this system; should it start from 0 again, files already on disk are
    // skipped.
    const std::filesystem::path path = next_screenshot_path(folder, sys.local<uint32_t>());
    logger()->info("saving {}", path.string());
    engine::render::save_screenshot(sys.world(), path);
}

void auto_screenshot(engine::Sys& sys) {
    const std::optional<std::string> path = env::get("BKFR_AUTOSHOT");
    if (!path) {
        return;
    }
    // Runs every frame, so it must only create the result when there is none; a reset here would
    // lose a pending shot.
    sys.world().init_resource<AutoshotResult>();
    const AutoshotPlan plan = autoshot_plan(env::get("BKFR_AUTOSHOT_TIME"), env::get("BKFR_AUTOSHOT_FRAME"));
    const uint32_t frame = sys.res<engine::app::FrameCount>().value;
    // A usable time takes precedence, and the frame number is then ignored.
    if (plan.time) {
        std::optional<uint32_t>& shot_frame = sys.local<std::optional<uint32_t>>();
        if (shot_frame) {
            // The unsigned difference stays right even if the frame count wraps: a shot at
            // 4294967290 seen from frame 54 is 60 frames old.
            if (frame - *shot_frame >= exit_delay_frames) {
                finish_autoshot(sys);
            }
        } else if (sys.res<engine::app::RealTime>().elapsed_secs() >= *plan.time) {
            take_autoshot(sys, *path);
            shot_frame = frame;
        }
        return;
    }
    // Needs an exact match, so the shot is asked for once. With the default plan that is frame
    // 300, and finish_autoshot is called on every frame from 360 on.
    if (frame == plan.frame) {
        take_autoshot(sys, *path);
    } else if (frame >= plan.frame + exit_delay_frames) {
        finish_autoshot(sys);
    }
}

void add_screenshot_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Update>(
        world, engine::app::group(BKFR_SYSTEM(screenshot::save_screenshot), BKFR_SYSTEM(screenshot::auto_screenshot)));
}

bool autoshot_enabled(engine::Sys&) { return env::is_set("BKFR_AUTOSHOT"); }

void reset_input_state(engine::Sys& sys) {
    // Every resource first: a missing one fails the run before anything is cleared.
    auto& keys = sys.res_mut<ButtonInput<KeyCode>>();
    auto& buttons = sys.res_mut<ButtonInput<MouseButton>>();
    auto& motion = sys.res_mut<AccumulatedMouseMotion>();
    auto& scroll = sys.res_mut<AccumulatedMouseScroll>();
    keys.reset_all();
    buttons.reset_all();
    motion.delta = glm::vec2(0.0f);
    scroll.delta = glm::vec2(0.0f);
}

// The reset has to come after input collection, which would otherwise fill the state again, and in
// PreUpdate, so that Update already sees it empty.
void screenshot_plugin(engine::app::App& app) {
    // Automated runs ignore the player: no key, button, motion or scroll reaches the frame.
    app.add_systems<engine::app::PreUpdate>(BKFR_SYSTEM(screenshot::reset_input_state)
                                                .after(engine::window::InputSystems{})
                                                .run_if(screenshot::autoshot_enabled));
}

}  // namespace brickfire::screenshot
