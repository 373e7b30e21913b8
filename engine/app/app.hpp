#pragma once
// The application: the world, the schedule registry, the plugins and the frame loop.
//
// The first update runs PreStartup, Startup and PostStartup once. Every update then runs
//   First (clocks advance, message buffers swap, then First's systems), PreUpdate,
//   the fixed-step loop (FixedPreUpdate, FixedUpdate, FixedPostUpdate per step, as many steps
//   as the accumulated virtual time allows), Update, PostUpdate, Last,
// and counts the frame.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/labels.hpp"
#include "engine/app/schedule.hpp"
#include "engine/app/system.hpp"
#include "engine/app/time.hpp"

namespace engine::app {

// Asks the app to stop after the current frame. `run()` returns the first non-zero code
// written, else 0.
struct AppExit {
    int code = 0;
};

class App {
public:
    // A world with the schedule registry, the clocks, the frame counter and the AppExit message.
    App();
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // Runs `build` under a unique name; a second plugin of the same name is refused (logged).
    bool add_plugin(std::string_view name, const std::function<void(App&)>& build);
    bool has_plugin(std::string_view name) const;

    template <typename L>
    App& add_systems(SystemConfigs configs) {
        world_.res_mut<Schedules>().add_systems<L>(std::move(configs));
        return *this;
    }
    template <typename M>
    App& add_message() {
        world_.add_message<M>();
        return *this;
    }
    template <typename R>
    App& insert_resource(R value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    template <typename R>
    App& init_resource() {
        world_.init_resource<R>();
        return *this;
    }

    // One frame timed by the wall clock (the first frame has delta 0).
    void update();
    // One frame whose real delta is `seconds` (headless runs and tests).
    void update_with_delta(double seconds);
    // The exit code once an AppExit was written, else none.
    std::optional<int> exit_code() const { return exit_code_; }
    // Runs frames until an AppExit; returns its code.
    int run();

private:
    void run_frame(double real_delta);
    void run_startup();
    void collect_exit();

    World world_;
    std::vector<std::string> plugins_;
    ecs::MessageCursor<AppExit> exit_cursor_;
    std::optional<int> exit_code_;
    std::optional<std::chrono::steady_clock::time_point> last_frame_;
    bool started_ = false;
};

}  // namespace engine::app
