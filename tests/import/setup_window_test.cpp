// The import scene in a real window under X, drawn by the real renderer: what SDL delivers
// reaches the screen, and what the screen shows reaches the window's pixels.

#include <SDL.h>

#include <cstring>
#include <string>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/math/plugin.hpp"
#include "engine/render/plugin.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"
#include "engine/window/window_plugin.hpp"
#include "import_scene_test.hpp"
#include "src/core/scene.hpp"
#include "src/import/setup_scene.hpp"
#include "src/import/setup_view.hpp"

namespace brickfire::setup::testing {
namespace {

namespace st = import_status;

// The fake's search finds the game in its own folder, or anywhere when given none.
constexpr std::string_view exporter_part =
    "case \"$1\" in\n"
    "--find) echo \"$2\" >> \"$RECORD/searches\"\n"
    "  if [ -z \"$2\" ] || [ \"$2\" = \"$GAME\" ]; then echo \"$GAME\"; else exit 1; fi ;;\n"
    "--game) echo '[1/1] maps'; echo 'done: imported' ;;\n"
    "esac\n";

// Puts a window, renderer and UI around the scene fixture and swaps in a fake exporter that logs
// the folder of each search, so a test can push SDL events and read back which folder they led to.
class SetupWindow : public ImportSceneTest {
protected:
    void SetUp() override {
        // Tested before the base SetUp, so a skipped test has nothing to undo.
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        ImportSceneTest::SetUp();
        scene::take_scene_request();
        // GAME is set first because the shell code after it reads it. The single quotes keep
        // spaces in the path intact.
        write_python("GAME='" + game_.string() + "'\n" + std::string(exporter_part));
        engine::window::Window primary;
        // The process id keeps titles of parallel runs on one display apart.
        primary.title = "import screen test " + std::to_string(::getpid());
        primary.physical_size = {960, 640};
        engine::window::window_plugin(app, engine::window::WindowPluginSettings{primary});
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = record_}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::render", engine::render::render_plugin);
        app.add_plugin("engine::ui", engine::ui::ui_plugin);
        app.insert_resource(scene::SceneBuilders{build_setup_scene, nullptr, nullptr});
        app.add_plugin(scene::scenes_plugin_name, scene::scenes_plugin);
        scene::request_scene(scene::Setup{});
        app.update();
        window_id = SDL_GetWindowID(first_window());
    }
    void TearDown() override {
        // googletest calls TearDown even when SetUp skipped, and the base was not set up then.
        if (!IsSkipped()) {
            ImportSceneTest::TearDown();
        }
    }

    // Tries low window ids until one answers; null means that none of 1 to 63 is in use.
    static SDL_Window* first_window() {
        for (uint32_t id = 1; id < 64; ++id) {
            if (SDL_Window* window = SDL_GetWindowFromID(id)) {
                return window;
            }
        }
        return nullptr;
    }

    // 1 means queued; 0 would mean that an event filter dropped it.
    void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }
    void push_drop(uint32_t type, const std::string& path = {}) {
        SDL_Event event{};
        event.type = type;
        event.drop.windowID = window_id;
        if (type == SDL_DROPFILE) {
            // SDL2 expects the receiver to release this string with SDL_free, so it must come from
            // SDL's allocator. The extra byte holds the terminator.
            event.drop.file = static_cast<char*>(SDL_malloc(path.size() + 1));
            std::memcpy(event.drop.file, path.c_str(), path.size() + 1);
        }
        push(event);
    }

    uint32_t window_id = 0;
};

TEST_F(SetupWindow, DroppingSeveralPathsSearchesTheFirst) {
    frames_until<st::Found>();
    // Clears the result of the scene's own search, or the second wait for Found would be met at
    // once without any drop.
    set_import_status(shared(), st::NotFound{""});
    const fs::path other = record_ / "other";
    fs::create_directories(other);
    push_drop(SDL_DROPBEGIN);
    push_drop(SDL_DROPFILE, game_.string());
    push_drop(SDL_DROPFILE, other.string());
    push_drop(SDL_DROPCOMPLETE);
    app.update();
    frames_until<st::Found>();
    EXPECT_EQ(status(), ImportStatus(st::Found{game_}));
    // The workers must have ended before the log is read, or a search of the second path could
    // still add its line.
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_EQ(recorded("searches"), "\n" + game_.string() + "\n") << "the scene's own search, then the first path";
}

}  // namespace
}  // namespace brickfire::setup::testing
