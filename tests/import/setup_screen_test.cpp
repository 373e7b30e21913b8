/*
 * Drives the import screen's systems without an exporter or a worker: the fixture writes a whole
 * SetupState into the shared resource, runs one frame and reads the texts, nodes and visibilities
 * back from the spawned entities. A counting system follows the screen's own system in the same
 * Update, so the tests can also tell which components a frame touched, not just what they hold.
 * The last test does without the fixture and runs the scene's builder, checking the state,
 * resources and systems it installs.
 */
#include "src/import/setup_screen.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "src/core/scene.hpp"
#include "src/import/setup_scene.hpp"
#include "src/import/setup_state.hpp"
#include "src/import/setup_view.hpp"

namespace brickfire::setup {
namespace {

namespace st = import_status;
using engine::ecs::Entity;
using engine::math::Visibility;
using engine::ui::Display;
using engine::ui::Node;
using engine::ui::Text;
using Names = std::vector<std::string>;

// How many nodes the screen changed in the frame: texts, layout styles and visibilities.
struct Changes {
    size_t texts = 0;
    size_t nodes = 0;
    size_t visibilities = 0;
};

template <typename C>
size_t changed(engine::Sys& sys) {
    size_t count = 0;
    for (const auto& item : sys.query<C, engine::ecs::Changed<C>>()) {
        (void)item;
        ++count;
    }
    return count;
}

void count_changes(engine::Sys& sys) {
    // The values follow the field order of Changes; all three are size_t, so swapping two of them
    // would still compile and only mix up the counts.
    sys.res_mut<Changes>() = {changed<Text>(sys), changed<Node>(sys), changed<Visibility>(sys)};
}

class SetupScreen : public ::testing::Test {
protected:
    SetupScreen() {
        app.insert_resource(SetupShared{});
        app.insert_resource(Changes{});
        app.add_systems<engine::app::Startup>(BKFR_SYSTEM(spawn_setup_screen));
        // The chain fixes the order: if the counting ran first, it would miss the changes made in
        // the same frame.
        app.add_systems<engine::app::Update>(
            engine::app::chain(BKFR_SYSTEM(show_import_status), BKFR_SYSTEM(count_changes)));
    }

    // Replaces the whole state, so problems and failures from an earlier call are cleared when the
    // arguments are left out.
    void show(ImportStatus status, std::vector<std::string> problems = {}, std::vector<std::string> failed = {}) {
        const SetupShared& shared = app.world().res<SetupShared>();
        {
            // The inner block releases the lock before the frame runs, because the screen's system
            // reads this same state and must be able to take the mutex.
            std::lock_guard lock(shared.state->mutex);
            // SetupState takes the failed parts ahead of the problems, the reverse of this
            // method's parameters. Both are string vectors, so the compiler would not notice a
            // swap.
            shared.state->state = SetupState{std::move(failed), std::move(problems), std::move(status), std::nullopt};
        }
        app.update();
    }

    // Finds the entity that carries the marker. A second one fails the test, though the last found
    // is still returned; with no match the result is a none entity, which text, bar_shown and fill
    // cannot handle because they dereference its component.
    template <typename Marker>
    Entity single() {
        Entity found;
        for (auto [entity] : app.world().query<engine::ecs::With<Marker>>()) {
            EXPECT_TRUE(found.is_none()) << "more than one node";
            found = entity;
        }
        return found;
    }
    template <typename Marker>
    std::string text() {
        return app.world().get<Text>(single<Marker>())->value;
    }
    // Takes the first node without a parent, which is the screen's column as long as the screen is
    // the only node tree in the app.
    Entity root() {
        for (auto [entity, node] : app.world().query<Node>()) {
            if (!app.world().parent(entity)) {
                return entity;
            }
        }
        return Entity::none();
    }
    std::vector<Entity> children(Entity entity) {
        const auto span = app.world().children(entity);
        return {span.begin(), span.end()};
    }
    // The buttons shown, by label.
    Names shown_buttons() {
        Names labels;
        for (auto [entity, node, action] : app.world().query<Node, Action>()) {
            // Buttons are hidden through the node's display and the bar through its Visibility, so
            // the two show up in different counters of Changes.
            if (node.display == Display::Flex) {
                labels.push_back(app.world().get<Text>(children(entity).at(0))->value);
            }
        }
        return labels;
    }
    bool bar_shown() { return *app.world().get<Visibility>(single<Bar>()) == Visibility::Inherited; }
    float fill() { return app.world().get<Node>(single<BarFill>())->width.value; }
    const Changes& changes() { return app.world().res<Changes>(); }

    engine::app::App app;
};

struct TextNode {
    std::string text;
    float size;
    glm::vec4 color;
};

TEST_F(SetupScreen, IsAColumnOfTextsBarButtonsAndProblems) {
    app.update();
    const Entity top = root();
    ASSERT_FALSE(top.is_none());
    const Node& column = *app.world().get<Node>(top);
    EXPECT_EQ(column.flex_direction, engine::ui::FlexDirection::Column);
    EXPECT_EQ(column.align_items, engine::ui::AlignItems::Center);
    EXPECT_EQ(column.justify_content, engine::ui::JustifyContent::Center);
    EXPECT_EQ(column.width.value, 100.0f);
    const std::vector<Entity> rows = children(top);
    ASSERT_EQ(rows.size(), 7u);
    const glm::vec4 soft{0.70f, 0.75f, 0.85f, 1.0f};
    // The number is the row's place in the column. Row 4 is the bar and row 5 holds the buttons;
    // neither has a text of its own, and both are checked further down.
    const std::vector<std::pair<size_t, TextNode>> texts = {
        {0, {"BRICKFIRE", 56.0f, glm::vec4(1.0f)}},
        {1, {"Import the maps, weapons and zombies from your own copy of the game", 20.0f, soft}},
        {2, {"Looking for Brickfire...", 24.0f, glm::vec4(1.0f)}},
        {3, {"", 17.0f, soft}},
        {6, {"", 15.0f, glm::vec4(0.95f, 0.70f, 0.55f, 1.0f)}},
    };
    for (const auto& [index, want] : texts) {
        EXPECT_EQ(app.world().get<Text>(rows[index])->value, want.text) << index;
        EXPECT_EQ(app.world().get<engine::ui::TextFont>(rows[index])->font_size, want.size) << index;
        EXPECT_EQ(app.world().get<engine::ui::TextColor>(rows[index])->color, want.color) << index;
    }
    EXPECT_EQ(rows[2], single<Status>());
    EXPECT_EQ(rows[3], single<Detail>());
    EXPECT_EQ(rows[6], single<Failures>());
    EXPECT_EQ(app.world().get<Node>(rows[3])->max_width.value, 760.0f);
    EXPECT_EQ(app.world().get<Node>(rows[6])->max_width.value, 900.0f);
    EXPECT_EQ(rows[4], single<Bar>());
    EXPECT_EQ(app.world().get<Node>(rows[4])->width.value, 480.0f);
    EXPECT_EQ(children(rows[4]), std::vector<Entity>{single<BarFill>()});
    const std::vector<Entity> buttons = children(rows[5]);
    ASSERT_EQ(buttons.size(), 4u);
    // The position in the row, the Action code and the index into setup_button_labels must all
    // agree, or a button would carry another one's label.
    for (uint8_t code = 0; code < 4; ++code) {
        EXPECT_EQ(app.world().get<Action>(buttons[code])->code, code);
        EXPECT_EQ(app.world().get<engine::ui::BackgroundColor>(buttons[code])->color, setup_button_idle);
        EXPECT_EQ(app.world().get<Text>(children(buttons[code]).at(0))->value, setup_button_labels[code]);
    }
}

TEST_F(SetupScreen, StartsSearchingWithoutButtonsDetailOrBar) {
    app.update();
    EXPECT_EQ(text<Status>(), "Looking for Brickfire...");
    EXPECT_EQ(text<Detail>(), "");
    EXPECT_EQ(shown_buttons(), Names{});
    EXPECT_FALSE(bar_shown());
}

TEST_F(SetupScreen, FollowsTheImportThroughItsStates) {
    app.update();
    show(st::Found{"/games/bf"});
    EXPECT_EQ(text<Status>(), "Found Brickfire");
    EXPECT_EQ(shown_buttons(), (Names{"Import", "Choose folder..."}));
    show(st::Importing{"bots", 4, 8});
    EXPECT_EQ(text<Status>(), "Importing... 4 / 8");
    EXPECT_EQ(text<Detail>(), "bots");
    EXPECT_TRUE(bar_shown());
    // Step 4 is still running, so three of the eight are done: (4 - 1) / 8 is 37.5 percent.
    EXPECT_EQ(fill(), 37.5f);
    EXPECT_EQ(shown_buttons(), Names{});
    show(st::Finished{"done: all", true}, {"Might show a few wrong values: rays"}, {"bots"});
    EXPECT_EQ(text<Status>(), "Import finished");
    EXPECT_EQ(fill(), 100.0f);
    EXPECT_EQ(shown_buttons(), (Names{"Play", "Choose folder..."}));
    // Problems come first, each as it was given, then the failed parts behind "Skipped: ", and the
    // hint closes the text.
    EXPECT_EQ(text<Failures>(),
              "Might show a few wrong values: rays\nSkipped: bots\n"
              "The October 2026 game version reads everything: see the README.");
    show(st::Finished{"exporter crashed", false});
    EXPECT_EQ(text<Status>(), "Import failed");
    EXPECT_EQ(text<Detail>(), "exporter crashed");
    EXPECT_FALSE(bar_shown());
    EXPECT_EQ(shown_buttons(), (Names{"Choose folder...", "Search again"}));
}

TEST_F(SetupScreen, WritesOnlyWhatChanged) {
    // The spawning frame is run on its own, so that the new nodes are not counted together with
    // what the status changes.
    app.update();
    show(st::Importing{"maps", 2, 8});
    EXPECT_EQ(changes().texts, 2u) << "status and detail";
    // The fill goes to (2 - 1) / 8, or 12.5 percent. No button is counted, since neither Searching
    // nor Importing shows any.
    EXPECT_EQ(changes().nodes, 1u) << "the fill";
    EXPECT_EQ(changes().visibilities, 1u) << "the bar";
    app.update();
    // The same state shown for another frame must write nothing, so the system has to compare
    // before it assigns.
    EXPECT_EQ(changes().texts + changes().nodes + changes().visibilities, 0u);
    show(st::Importing{"maps", 3, 8});
    // The step count is part of the status text, while the detail stays "maps" and must not be
    // written again.
    EXPECT_EQ(changes().texts, 1u) << "the status alone";
    EXPECT_EQ(changes().nodes, 1u);
    EXPECT_EQ(changes().visibilities, 0u);
    show(st::Found{"/games/bf"});
    // Import and Choose folder become visible, and the fill is reset even though the bar is being
    // hidden.
    EXPECT_EQ(changes().nodes, 3u) << "the fill and two buttons";
}

TEST(SetupScene, BuilderPutsFreshStateAndTheScreenInPlace) {
    engine::app::App app;
    app.insert_resource(SetupShared{});
    const SetupShared old = app.world().res<SetupShared>();
    // Gives the old state a status that a new one does not have, so reusing it would show in the
    // checks below.
    set_import_status(old, st::Found{"/games/old"});
    build_setup_scene(app.world());
    // Compares the pointers, not the contents: with a separate state object, whatever still holds
    // the old one cannot change what the new screen shows.
    EXPECT_NE(app.world().res<SetupShared>().state, old.state);
    EXPECT_EQ(read_import_status(app.world().res<SetupShared>()), ImportStatus(st::Searching{}));
    EXPECT_TRUE(app.world().has_resource<StopImportOnExit>());
    const glm::vec4 clear = app.world().res<engine::render::ClearColor>().color;
    EXPECT_NEAR(clear.r, 0.00719f, 1e-4f);
    EXPECT_NEAR(clear.b, 0.01739f, 1e-4f);
    auto& schedules = app.world().res_mut<engine::app::Schedules>();
    EXPECT_EQ(schedules.get<scene::Startup>()->order(), (Names{"spawn_setup_screen", "start_installed_game_check"}));
    // Startup is compared as a complete list in its order, while Update is only searched for these
    // names, so further systems may be added to it.
    const Names update = schedules.get<scene::Update>()->order();
    for (const char* name : {"show_import_status", "screenshot::save_screenshot", "screenshot::auto_screenshot"}) {
        EXPECT_NE(std::find(update.begin(), update.end(), name), update.end()) << name;
    }
}

}  // namespace
}  // namespace brickfire::setup
