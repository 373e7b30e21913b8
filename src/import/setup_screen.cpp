/*
 * Builds the import screen as a fixed tree of UI nodes and then keeps it in step with the import's
 * state. Every node is spawned at startup, with the changing ones empty or hidden and tagged by a
 * marker component. Each frame show_import_status copies the state, has setup_view turn the copy
 * into plain values, and passes these to helpers that find their nodes by marker. After startup
 * the helpers only change nodes; they neither spawn nor remove any.
 */
#include "src/import/setup_screen.hpp"

#include <optional>
#include <string>

#include "engine/ecs/hierarchy.hpp"
#include "engine/math/visibility.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/text.hpp"
#include "src/import/setup_state.hpp"
#include "src/import/setup_view.hpp"

namespace brickfire::setup {

namespace {

using engine::ecs::ChildOf;
using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::ui::Val;

constexpr glm::vec4 white{1.0f};
constexpr glm::vec4 soft_text{0.70f, 0.75f, 0.85f, 1.0f};
constexpr glm::vec4 problem_text{0.95f, 0.70f, 0.55f, 1.0f};
constexpr glm::vec4 bar_frame{0.18f, 0.22f, 0.30f, 1.0f};

// A line of text in the default font, centred.
struct TextStyle {
    float size = 20.0f;
    glm::vec4 color = white;
    // In pixels; when unset, the node keeps its default and the text has no limit of its own.
    std::optional<float> max_width;
    float margin_top = 0.0f;
};

// Extra components join the same spawn, so a caller can attach a marker such as Status, or make
// the text ignore the pointer, without needing a second command.
template <typename... Extra>
Entity spawn_text(Commands& commands, Entity parent, std::string text, const TextStyle& style, Extra&&... extra) {
    engine::ui::Node node;
    if (style.max_width) {
        node.max_width = Val::px(*style.max_width);
    }
    node.margin.top = Val::px(style.margin_top);
    return commands.spawn(node, engine::ui::Text{std::move(text)}, engine::ui::TextFont{{}, style.size},
                          engine::ui::TextColor{style.color}, engine::ui::TextLayout{engine::ui::Justify::Center},
                          ChildOf{parent}, std::forward<Extra>(extra)...);
}

// The fill is a child of the frame and its width is a percentage of it, so 50 percent is 240 of
// the 480 pixels. Only the frame carries a visibility here, and show_bar switches that one alone.
void spawn_bar(Commands& commands, Entity root) {
    engine::ui::Node frame;
    frame.width = Val::px(480.0f);
    frame.height = Val::px(10.0f);
    const Entity bar = commands.spawn(frame, engine::ui::BackgroundColor{bar_frame}, engine::math::Visibility::Hidden,
                                      Bar{}, ChildOf{root});
    engine::ui::Node fill;
    fill.width = Val::percent(0.0f);
    fill.height = Val::percent(100.0f);
    commands.spawn(fill, engine::ui::BackgroundColor{setup_bar_fill}, BarFill{}, ChildOf{bar});
}

void spawn_buttons(Commands& commands, Entity root) {
    engine::ui::Node row;
    row.flex_direction = engine::ui::FlexDirection::Row;
    row.margin.top = Val::px(16.0f);
    row.column_gap = Val::px(12.0f);
    const Entity buttons = commands.spawn(row, ChildOf{root});
    // The loop index serves as button code, label index and position in the row at once.
    // SetupButton, setup_button_labels and SetupView::buttons must therefore keep the same order:
    // code 2 is the third button and reads "Choose folder...".
    for (size_t code = 0; code < setup_button_count; ++code) {
        engine::ui::Node node;
        node.padding = {Val::px(22.0f), Val::px(22.0f), Val::px(12.0f), Val::px(12.0f)};
        // A button without display takes no room, so the shown ones close up in the row. The bar
        // is hidden through its visibility instead and keeps its place in the column.
        node.display = engine::ui::Display::None;
        const Entity button =
            commands.spawn(node, engine::ui::BackgroundColor{setup_button_idle}, engine::ui::Interaction::None,
                           Action{static_cast<uint8_t>(code)}, ChildOf{buttons});
        // The label lets presses through to its button.
        spawn_text(commands, button, std::string(setup_button_labels[code]), {}, engine::ui::Pickable::ignore());
    }
}

template <typename Marker>
void show_text(World& world, const std::string& text) {
    for (auto [entity, shown] : world.query<engine::ui::Text, engine::ecs::With<Marker>>()) {
        if (shown.value != text) {
            world.get_mut<engine::ui::Text>(entity)->value = text;
        }
    }
}

// The fill is written even while the bar is hidden. A view without a bar has a fill of 0, so the
// next import starts with an empty bar and not at the width where the last one ended.
void show_bar(World& world, bool shown, float fill_percent) {
    const auto visibility = shown ? engine::math::Visibility::Inherited : engine::math::Visibility::Hidden;
    for (auto [entity, now] : world.query<engine::math::Visibility, engine::ecs::With<Bar>>()) {
        if (now != visibility) {
            *world.get_mut<engine::math::Visibility>(entity) = visibility;
        }
    }
    const Val width = Val::percent(fill_percent);
    for (auto [entity, node] : world.query<engine::ui::Node, engine::ecs::With<BarFill>>()) {
        // Unit and number are both compared, because the same number in pixels and in percent is a
        // different width.
        if (node.width.kind != width.kind || node.width.value != width.value) {
            world.get_mut<engine::ui::Node>(entity)->width = width;
        }
    }
}

void show_buttons(World& world, const SetupView& view) {
    for (auto [entity, node, action] : world.query<engine::ui::Node, Action>()) {
        // The range check comes first, since a code of 4 or more would read past the end of the
        // array. Such a button simply stays undisplayed.
        const bool shown = action.code < setup_button_count && view.buttons[action.code];
        const auto display = shown ? engine::ui::Display::Flex : engine::ui::Display::None;
        if (node.display != display) {
            world.get_mut<engine::ui::Node>(entity)->display = display;
        }
    }
}

}  // namespace

void spawn_setup_screen(engine::Sys& sys) {
    engine::ui::Node node;
    node.width = Val::percent(100.0f);
    node.height = Val::percent(100.0f);
    node.padding = engine::ui::UiRect::all(Val::px(24.0f));
    node.flex_direction = engine::ui::FlexDirection::Column;
    node.row_gap = Val::px(14.0f);
    node.align_items = engine::ui::AlignItems::Center;
    node.justify_content = engine::ui::JustifyContent::Center;
    const Entity root = sys.commands().spawn(node);
    build_setup_screen(sys.commands(), root);
}

void build_setup_screen(Commands& commands, Entity root) {
    spawn_text(commands, root, "BRICKFIRE", {.size = 56.0f});
    spawn_text(commands, root, "Import the maps, weapons and zombies from your own copy of the game",
               {.size = 20.0f, .color = soft_text});
    // Status, detail and problem list start empty and are found again by their markers. The title
    // and subtitle carry no marker, so they stay as spawned.
    spawn_text(commands, root, "", {.size = 24.0f, .margin_top = 24.0f}, Status{});
    spawn_text(commands, root, "", {.size = 17.0f, .color = soft_text, .max_width = 760.0f}, Detail{});
    spawn_bar(commands, root);
    spawn_buttons(commands, root);
    spawn_text(commands, root, "", {.size = 15.0f, .color = problem_text, .max_width = 900.0f, .margin_top = 16.0f},
               Failures{});
}

void show_import_status(engine::Sys& sys) {
    // A worker holding the lock this very moment: the screen keeps what it shows for a frame.
    const std::optional<SetupState> state = try_read_setup_state(sys.res<SetupShared>());
    if (!state) {
        return;
    }
    // The whole view comes from a single copy of the state, so texts, bar and buttons of one frame
    // belong together. What the current status leaves unset is cleared on screen, for example the
    // detail of an earlier search.
    const SetupView view = setup_view(*state);
    World& world = sys.world();
    show_text<Status>(world, view.status);
    show_text<Detail>(world, view.detail);
    show_text<Failures>(world, view.problems);
    show_bar(world, view.bar_shown, view.fill_percent);
    show_buttons(world, view);
}

}  // namespace brickfire::setup
