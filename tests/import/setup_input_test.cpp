// The import screen's buttons, drops and unattended import, with the scene built the way the
// scene switch builds it and a fake exporter behind it.

#include "src/import/setup_input.hpp"

#include <sys/stat.h>

#include <string>

#include "engine/app/app.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "import_scene_test.hpp"
#include "src/core/app_state.hpp"
#include "src/core/scene.hpp"
#include "src/import/game_check.hpp"
#include "src/import/setup_scene.hpp"
#include "src/import/setup_screen.hpp"
#include "src/import/setup_view.hpp"

namespace brickfire::setup::testing {
namespace {

namespace st = import_status;
using engine::ui::Interaction;

// The fake's search finds the game anywhere or in its folder and nowhere else; its import
// reports two steps and exits with IMPORT_EXIT (0 unless the test writes another).
constexpr std::string_view exporter_part =
    "case \"$1\" in\n"
    "--find) echo \"$2\" >> \"$RECORD/searches\"\n"
    "  if [ -z \"$2\" ] || [ \"$2\" = \"$GAME\" ]; then echo \"$GAME\"; else exit 1; fi ;;\n"
    "--game) echo \"$2\" >> \"$RECORD/imports\"\n"
    "  echo '[1/2] maps'; echo '[2/2] bots'; echo 'done: imported'\n"
    "  exit $(cat \"$RECORD/import_exit\" 2>/dev/null || echo 0) ;;\n"
    "esac\n";

// Stands in for the lobby's builder: marks that the switch built the lobby.
struct LobbyBuilt {};
void build_lobby(engine::ecs::World& world) { world.insert_resource(LobbyBuilt{}); }

// Puts the real scene switch in front of the fake exporter. Tests act as the user by setting a
// button's Interaction or writing a FileDropped message, then compare the status, the exporter's
// records and whether LobbyBuilt appeared.
class SetupInput : public ImportSceneTest {
protected:
    void SetUp() override {
        ImportSceneTest::SetUp();
        // Removed, not blanked, because an empty value also turns the unattended import on.
        // Inherited from the caller's environment, it would start imports in tests that expect
        // none.
        env::remove("BKFR_SETUP_AUTO");
        // The pending request is not held by the app, so one left by an earlier test could switch
        // this test's scene.
        scene::take_scene_request();
        // GAME must be assigned ahead of the shared part, which reads it in its search branch.
        write_python("GAME='" + game_.string() + "'\n" + std::string(exporter_part));
        app.add_message<engine::window::FileDropped>();
        app.insert_resource(scene::SceneBuilders{build_setup_scene, build_lobby, nullptr});
        app.add_plugin(scene::scenes_plugin_name, scene::scenes_plugin);
    }
    void TearDown() override {
        ImportSceneTest::TearDown();
        env::remove("BKFR_SETUP_AUTO");
        scene::take_scene_request();
        fs::remove_all(exporter_ / "private");
    }

    // Builds the import scene and runs frames until its first search has ended.
    void open_scene() {
        scene::request_scene(scene::Setup{});
        app.update();
        // A new SetupShared starts out as Searching, which counts as busy, so this wait cannot end
        // before the scene's check has reported a result.
        frames_until([](const ImportStatus& s) { return !is_busy(s); });
    }

    // Looks the button up by its Action code and gives Entity::none() when no entity carries it.
    // set_interaction tests for a missing component, but colour dereferences it, so the screen
    // must be built before colour is called.
    engine::ecs::Entity button(SetupButton code) {
        for (auto [entity, action] : app.world().query<Action>()) {
            if (action.code == static_cast<uint8_t>(code)) {
                return entity;
            }
        }
        return engine::ecs::Entity::none();
    }
    // Writes the component directly, with no pointer or layout involved, so a button that the
    // current status hides can be pressed too. BusyScreen depends on this.
    void set_interaction(SetupButton code, Interaction state) {
        if (auto* interaction = app.world().get_mut<Interaction>(button(code))) {
            *interaction = state;
        }
    }
    // A press in one frame, released before the next.
    void press(SetupButton code) {
        set_interaction(code, Interaction::Pressed);
        app.update();
        set_interaction(code, Interaction::None);
    }
    bool in_lobby() { return app.world().has_resource<LobbyBuilt>(); }
    glm::vec4 colour(SetupButton code) { return app.world().get<engine::ui::BackgroundColor>(button(code))->color; }
};

TEST_F(SetupInput, ImportRunsTheExporterOnTheFoundGame) {
    open_scene();
    ASSERT_EQ(status(), ImportStatus(st::Found{game_}));
    press(SetupButton::Import);
    EXPECT_TRUE(std::holds_alternative<st::Importing>(status()));
    frames_until<st::Finished>();
    // The text is the exporter's last output line, while the exit code decides success: the failed
    // unattended import below prints the same line, exits with 3 and ends with false.
    EXPECT_EQ(status(), ImportStatus(st::Finished{"done: imported", true}));
    EXPECT_EQ(recorded("imports"), game_.string() + "\n");
    // A switch to the lobby would come in a frame after Finished is seen, so one more has to run
    // before its absence means something.
    app.update();
    EXPECT_FALSE(in_lobby()) << "without BKFR_SETUP_AUTO the screen stays";
}

struct BusyCase {
    // Used as the suffix of the test's name, where gtest accepts only letters, digits and
    // underscores and no duplicates.
    const char* name;
    ImportStatus status;
};

class BusyScreen : public SetupInput, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyScreen, IgnoresEveryPressAndDrop) {
    open_scene();
    // The scene's own search is already on record, so later searches show up as a difference from
    // this text, not as the file's existence.
    const std::string searches = recorded("searches");
    // Set by hand with no exporter running behind it, so the status stays as it is unless a press
    // or the drop changes it.
    set_import_status(shared(), GetParam().status);
    for (const SetupButton code :
         {SetupButton::Import, SetupButton::Play, SetupButton::ChooseFolder, SetupButton::SearchAgain}) {
        press(code);
    }
    app.world().write(engine::window::FileDropped{engine::ecs::Entity::none(), game_.string()});
    app.update();
    EXPECT_EQ(status(), GetParam().status);
    EXPECT_FALSE(in_lobby());
    // An exporter started by mistake writes its record from its own process, possibly after the
    // frame; the records say nothing until the workers have ended.
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_EQ(recorded("searches"), searches) << "no search ran";
    EXPECT_EQ(recorded("imports"), "<missing>");
}

INSTANTIATE_TEST_SUITE_P(Statuses, BusyScreen,
                         ::testing::Values(BusyCase{"Searching", st::Searching{}},
                                           BusyCase{"Importing", st::Importing{"maps", 1, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupInput, ImportWithoutAGameDoesNothing) {
    write_file(record_ / "import_exit", "1");
    open_scene();
    // Opening the scene has found the game, so the status is overwritten to leave no folder that
    // Import could use.
    set_import_status(shared(), st::NotFound{""});
    press(SetupButton::Import);
    EXPECT_EQ(status(), ImportStatus(st::NotFound{""}));
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_EQ(recorded("imports"), "<missing>");
}

TEST_F(SetupInput, SearchAgainSearchesWithoutAFolder) {
    open_scene();
    set_import_status(shared(), st::NotFound{""});
    press(SetupButton::SearchAgain);
    EXPECT_EQ(status(), ImportStatus(st::Searching{})) << "busy at once";
    frames_until<st::Found>();
    // Each search appends its folder argument and a newline, so a search without a folder leaves
    // an empty line and two of them leave two newlines.
    EXPECT_EQ(recorded("searches"), "\n\n") << "the scene's own search, then this one";
}

// The installed game (a 7-byte GameAssembly.dll) changed since the recorded import of a 1234-byte one.
void record_earlier_import(const fs::path& exporter, const fs::path& game) {
    write_file(game / "GameAssembly.dll", "1234567");
    write_file(exporter / "private" / "game_path.txt", game.string());
    write_file(exporter / "private" / "game_build.txt", "1234");
}

TEST_F(SetupInput, PlayOnTheUpdateNoticeDismissesItAndOpensTheLobby) {
    record_earlier_import(exporter_, game_);
    open_scene();
    ASSERT_EQ(status(), ImportStatus(st::Updated{game_}));
    press(SetupButton::Play);
    // The dismissal stores the size of the installed GameAssembly.dll, 7 bytes, not the recorded
    // 1234. With it on disk the check below has nothing to report although the two sizes still
    // differ.
    EXPECT_EQ(read_file(exporter_ / "private" / "update_dismissed.txt"), "7");
    EXPECT_TRUE(in_lobby());
    EXPECT_EQ(check_game_install(), std::nullopt) << "the next start goes to the lobby";
}

TEST_F(SetupInput, PlayAfterAnImportDismissesNothing) {
    record_earlier_import(exporter_, game_);
    open_scene();
    // The scene opens on the same update notice as in the test above, but this import moves the
    // status on from Updated, so Play finds no notice to dismiss.
    press(SetupButton::Import);
    frames_until<st::Finished>();
    press(SetupButton::Play);
    EXPECT_TRUE(in_lobby());
    EXPECT_FALSE(fs::exists(exporter_ / "private" / "update_dismissed.txt"));
}

TEST_F(SetupInput, ButtonsLightUpWhileHoveredOrPressed) {
    open_scene();
    const SetupButton code = SetupButton::ChooseFolder;
    EXPECT_EQ(colour(code), setup_button_idle);
    // None stands between the two lit states so that the light is seen going out, and Pressed has
    // to light the button from idle instead of inheriting the hover colour.
    for (const auto& [state, want] :
         {std::pair{Interaction::Hovered, setup_button_active}, std::pair{Interaction::None, setup_button_idle},
          std::pair{Interaction::Pressed, setup_button_active}}) {
        set_interaction(code, state);
        app.update();
        EXPECT_EQ(colour(code), want) << int(state);
    }
    EXPECT_EQ(colour(SetupButton::Import), setup_button_idle);
}

TEST_F(SetupInput, DroppedFoldersAreSearched) {
    open_scene();
    set_import_status(shared(), st::NotFound{""});
    const fs::path elsewhere = record_ / "elsewhere";
    fs::create_directories(elsewhere);
    app.world().write(engine::window::FileDropped{engine::ecs::Entity::none(), elsewhere.string()});
    // The status is NotFound already, so the wait below would end on the old value unless this
    // frame takes the drop and starts the search. The message compared afterwards tells the two
    // apart.
    app.update();
    frames_until<st::NotFound>();
    EXPECT_EQ(status(), ImportStatus(st::NotFound{elsewhere.string() + " is not a Brickfire install."}));
    app.world().write(engine::window::FileDropped{engine::ecs::Entity::none(), game_.string()});
    app.update();
    frames_until<st::Found>();
    // The empty first line is the scene's own search; the two drops follow in the order they were
    // made.
    EXPECT_EQ(recorded("searches"), "\n" + elsewhere.string() + "\n" + game_.string() + "\n");
}

TEST_F(SetupInput, UnattendedImportStartsOnceAndOpensTheLobby) {
    // Set but empty on purpose: the presence of the variable is what counts, not its value.
    env::set("BKFR_SETUP_AUTO", "");
    open_scene();
    frames_until([](const ImportStatus& s) {
        const auto* finished = std::get_if<st::Finished>(&s);
        return finished && finished->success;
    });
    // The exporter appends a line for each import, so exactly one line also shows that no frame
    // started a second one.
    EXPECT_EQ(recorded("imports"), game_.string() + "\n");
    app.update();
    EXPECT_TRUE(in_lobby());
}

TEST_F(SetupInput, FailedUnattendedImportStaysAndIsNotRepeated) {
    env::set("BKFR_SETUP_AUTO", "1");
    write_file(record_ / "import_exit", "3");
    open_scene();
    frames_until<st::Finished>();
    EXPECT_EQ(status(), ImportStatus(st::Finished{"done: imported", false}));
    // This search ends in Found again, the status that the unattended import starts from, and the
    // frames below give a repeat the chance to begin.
    press(SetupButton::SearchAgain);
    frames_until<st::Found>();
    for (int frame = 0; frame < 5; ++frame) {
        app.update();
    }
    EXPECT_EQ(status(), ImportStatus(st::Found{game_})) << "at most one unattended import per scene";
    EXPECT_EQ(recorded("imports"), game_.string() + "\n");
    EXPECT_FALSE(in_lobby());
}

TEST_F(SetupInput, UpdateNoticeIsNotImportedUnattended) {
    env::set("BKFR_SETUP_AUTO", "1");
    // The update notice carries a game folder just as Found does, so an import would be possible
    // here; it has to wait for a press.
    record_earlier_import(exporter_, game_);
    open_scene();
    for (int frame = 0; frame < 5; ++frame) {
        app.update();
    }
    EXPECT_EQ(status(), ImportStatus(st::Updated{game_}));
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_EQ(recorded("imports"), "<missing>");
}

}  // namespace
}  // namespace brickfire::setup::testing
