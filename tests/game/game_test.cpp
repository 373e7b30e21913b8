// The application as main builds it: the same start-up and build functions, then the
// application-wide parts every scene relies on.

#include "src/game.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/labels.hpp"
#include "engine/app/schedule.hpp"
#include "engine/base/fatal.hpp"
#include "engine/physics/debug_draw.hpp"
#include "engine/window/input.hpp"
#include "src/core/env.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire {
namespace {

using engine::window::ButtonInput;
using engine::window::KeyCode;

struct WiringCase {
    const char* name;
    bool automated;      // BKFR_AUTOSHOT set
    bool physics_debug;  // BKFR_PHYSDEBUG set
};

void PrintTo(const WiringCase& c, std::ostream* os) { *os << c.name; }

// Where `name` runs in `names`; names.size() when it is not there.
size_t position(const std::vector<std::string>& names, const std::string& name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

class GameWiring : public ::testing::TestWithParam<WiringCase> {
protected:
    // SDL_VIDEODRIVER is set without overwriting, so a driver chosen by the caller stays. The
    // other variables are forced, because the case depends on their values.
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "x11", 0);
        set("XDG_CONFIG_HOME", config.path().string());
        set("BKFR_DATA", BKFR_SAMPLE_DATA);
        if (GetParam().automated) {
            set("BKFR_AUTOSHOT", (config.path() / "shot.png").string());
        } else {
            // Removed explicitly, since the variable may be inherited from the calling shell or
            // left by an earlier case in the same process.
            unset("BKFR_AUTOSHOT");
        }
        if (GetParam().physics_debug) {
            set("BKFR_PHYSDEBUG", "1");
        } else {
            unset("BKFR_PHYSDEBUG");
        }
    }
    // Changes the process environment and the env functions' view together, so that code reading
    // either one gets the same value.
    static void set(const char* name, const std::string& value) {
        ::setenv(name, value.c_str(), 1);
        env::set(name, value);
    }
    static void unset(const char* name) {
        ::unsetenv(name);
        env::remove(name);
    }
    template <typename L>
    std::vector<std::string> order() {
        // The names come in running order, so comparing two positions tells which system runs
        // first. The schedule labelled L must already exist, so this is called after build_game.
        return app.world().res_mut<engine::app::Schedules>().get<L>()->order();
    }

    // Declared before app and so destroyed after it: the folder object outlives the app that uses
    // it as its config folder.
    engine::testing::TempFolder config;
    engine::app::App app;
};

TEST_P(GameWiring, RegistersTheApplicationWidePartsAsMainRunsThem) {
    // Starts with no hook, so that one found after start_up must have been set there.
    engine::set_crash_hook({});
    std::optional<GameStart> start = start_up(std::nullopt);
    ASSERT_TRUE(start.has_value());
    // The crash log stands in front of the crash hook.
    const engine::CrashHook hook = engine::set_crash_hook({});
    EXPECT_TRUE(static_cast<bool>(hook));
    // set_crash_hook returns the hook it replaces, so looking at the hook took it out. It goes
    // back before the game is built.
    engine::set_crash_hook(hook);
    build_game(app, std::move(*start));

    EXPECT_EQ(app.world().res<engine::physics::PhysicsDebugDraw>().enabled, GetParam().physics_debug);
    const std::vector<std::string> startup = order<engine::app::Startup>();
    EXPECT_LT(position(startup, "sound::load_sound_index"), startup.size());
    // The clicks of the lobby's screens are heard after the scene's Update made them.
    const std::vector<std::string> update = order<engine::app::Update>();
    // This check alone would pass if the sound system were missing, since a missing name gets the
    // position size(). The next check rules that out.
    EXPECT_LT(position(update, "run_scene_update"), position(update, "sound::lobby_button_sounds"));
    EXPECT_LT(position(update, "sound::lobby_button_sounds"), update.size());
    const std::vector<std::string> last = order<engine::app::Last>();
    EXPECT_LT(position(last, "graphics::limit_frame_rate"), last.size());
    const std::vector<std::string> pre_update = order<engine::app::PreUpdate>();
    // The reset has to follow collect_input, or input gathered in the same frame would survive it.
    // It is registered in both cases, though it acts only in automated runs.
    EXPECT_LT(position(pre_update, "collect_input"), position(pre_update, "screenshot::reset_input_state"));
    EXPECT_LT(position(pre_update, "screenshot::reset_input_state"), pre_update.size());

    // The input reset runs in automated runs only.
    app.world().res_mut<ButtonInput<KeyCode>>().press(KeyCode::KeyA);
    // Runs PreUpdate alone on a key pressed by hand: the key stays held in the played case and is
    // gone in the automated one.
    engine::app::run_schedule<engine::app::PreUpdate>(app.world());
    EXPECT_EQ(app.world().res<ButtonInput<KeyCode>>().pressed(KeyCode::KeyA), !GetParam().automated);
}

INSTANTIATE_TEST_SUITE_P(Runs, GameWiring,
                         ::testing::Values(WiringCase{"played", false, false},
                                           WiringCase{"automated_with_physics_debug", true, true}),
                         [](const ::testing::TestParamInfo<WiringCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brickfire
