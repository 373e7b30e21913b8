/*
 * Sets up the world and drives it one frame at a time. The constructor inserts the clocks, the
 * schedule registry and the frame counter that run_frame fetches without checking, so they have to
 * stay in the world. update and update_with_delta differ only in where the frame's delta comes
 * from; both end in collect_exit, whose result stops the loop in run.
 */
#include "engine/app/app.hpp"

#include <algorithm>

#include "engine/base/log.hpp"

namespace engine::app {

App::App() {
    world_.insert_resource(Schedules{});
    world_.insert_resource(RealTime{});
    world_.insert_resource(VirtualTime{});
    world_.insert_resource(FixedTime{});
    world_.insert_resource(FrameCount{});
    world_.add_message<AppExit>();
}

App::~App() = default;

bool App::add_plugin(std::string_view name, const std::function<void(App&)>& build) {
    if (has_plugin(name)) {
        log::get("engine::app")->warn("plugin {} is already added; the second add is ignored", name);
        return false;
    }
    // Recorded before build runs, so a plugin that leads back to itself while building is refused
    // instead of recursing.
    plugins_.emplace_back(name);
    build(*this);
    return true;
}

bool App::has_plugin(std::string_view name) const {
    return std::find(plugins_.begin(), plugins_.end(), name) != plugins_.end();
}

void App::update() {
    const auto now = std::chrono::steady_clock::now();
    const double delta = last_frame_ ? std::chrono::duration<double>(now - *last_frame_).count() : 0.0;
    last_frame_ = now;
    run_frame(delta);
}

void App::update_with_delta(double seconds) { run_frame(seconds); }

int App::run() {
    while (!exit_code_) {
        update();
    }
    return *exit_code_;
}

void App::run_startup() {
    started_ = true;
    run_schedule<PreStartup>(world_);
    run_schedule<Startup>(world_);
    run_schedule<PostStartup>(world_);
}

void App::run_frame(double real_delta) {
    if (!started_) {
        run_startup();
    }
    world_.res_mut<RealTime>().advance(real_delta);
    VirtualTime& virtual_time = world_.res_mut<VirtualTime>();
    virtual_time.advance(real_delta);
    // Uses the virtual delta of this frame, so the virtual clock has to advance first.
    world_.res_mut<FixedTime>().accumulate(virtual_time.delta);
    world_.update_messages();
    run_schedule<First>(world_);
    run_schedule<PreUpdate>(world_);
    while (world_.res_mut<FixedTime>().expend()) {
        run_schedule<FixedPreUpdate>(world_);
        run_schedule<FixedUpdate>(world_);
        run_schedule<FixedPostUpdate>(world_);
    }
    run_schedule<Update>(world_);
    run_schedule<PostUpdate>(world_);
    run_schedule<Last>(world_);
    ++world_.res_mut<FrameCount>().value;
    // Read after Last, so an exit written in any of this frame's schedules ends the loop without
    // another frame.
    collect_exit();
}

void App::collect_exit() {
    for (const AppExit& exit : world_.read(exit_cursor_)) {
        // Codes 0, 3, 5 yield 3: the first fills the empty slot, a non-zero code replaces 0, and
        // nothing replaces 3.
        if (!exit_code_ || (*exit_code_ == 0 && exit.code != 0)) {
            exit_code_ = exit.code;
        }
    }
}

}  // namespace engine::app
