/*
 * Turns the Interaction state of hit areas into highlights, press feedback, click events and
 * slider movement. A Hit names a screen and a node, and the systems check that both still exist
 * before using them. Most work in two steps, gathering from a query and then writing to the world
 * or sending events, so that a query is not being walked while its data changes. Highlights and
 * button feedback also keep state between runs: the last grab state and the base colours of tween
 * targets.
 */
#include "src/ui/screen_input.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/core/env.hpp"
#include "src/ui/build_screens.hpp"
#include "src/ui/ngui.hpp"
#include "src/ui/node_cache.hpp"

namespace brickfire::ngui {

namespace {

using engine::ecs::Changed;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::ui::Interaction;

constexpr glm::vec4 transparent{0.0f};
constexpr glm::vec4 pressed_shade{0.0f, 0.0f, 0.0f, 0.15f};
constexpr glm::vec4 hovered_shade{1.0f, 1.0f, 1.0f, 0.08f};
constexpr double auto_press_delay = 3.0;

// The node a hit area stands for, when its screen is still there and holds the node.
const NodeDef* hit_node(const World& world, const Hit& hit) {
    // The pointer leads into the screen's node list, so it must not be kept across anything that
    // may grow that list.
    const NguiScreen* screen = world.get<NguiScreen>(hit.screen);
    return screen != nullptr && screen->has_node(hit.node) ? &screen->nodes[hit.node] : nullptr;
}

// A node whose press feedback is its own shows no default highlight.
bool has_own_feedback(const NodeDef& node) {
    return node.press || (node.button && (node.button->pressed_color || node.button->backdrop));
}

glm::vec4 highlight(const World& world, const Hit& hit, Interaction state, bool grabbed) {
    // Returning transparent, rather than skipping the area, also clears a shade that was shown
    // earlier.
    if (const NodeDef* node = hit_node(world, hit); node != nullptr && has_own_feedback(*node)) {
        return transparent;
    }
    if (grabbed) {
        return transparent;
    }
    return state == Interaction::Pressed ? pressed_shade : state == Interaction::Hovered ? hovered_shade : transparent;
}

void show_highlight(World& world, Entity entity, const Hit& hit, Interaction state, bool grabbed) {
    const glm::vec4 colour = highlight(world, hit, state, grabbed);
    const engine::ui::BackgroundColor* now = world.get<engine::ui::BackgroundColor>(entity);
    // An area without a background colour is left alone, and a colour that already matches is not
    // written again.
    if (now != nullptr && now->color != colour) {
        world.get_mut<engine::ui::BackgroundColor>(entity)->color = colour;
    }
}

// The widget colours tween targets had when first met, by screen and node.
using BaseColours = std::map<std::pair<Entity, uint64_t>, Rgba>;

// Anything but a press plays the release side, so hovering and leaving both put movers at `up`,
// hide the `on_press` nodes and show the `on_release` ones.
void play_press(NguiScreen& screen, const PressDef& press, bool pressed) {
    for (const MoverDef& mover : press.move) {
        const Vec2& at = pressed ? mover.down : mover.up;
        set_position(screen, mover.target, at[0], at[1]);
    }
    for (const uint64_t node : press.on_press) {
        // A node listed in both `on_press` and `on_release` ends up as the second loop sets it.
        set_active(screen, node, pressed);
    }
    for (const uint64_t node : press.on_release) {
        set_active(screen, node, !pressed);
    }
}

void play_button(NguiScreen& screen, Entity screen_entity, uint64_t node, BaseColours& bases, bool pressed,
                 bool hovered) {
    const ButtonDef& button = *screen.nodes[node].button;
    // The colour goes to the tween target if one is named, else to the button's own node. The
    // target may be missing or lack a widget even though the button itself is valid.
    const uint64_t target = button.tween.value_or(node);
    if (!screen.has_node(target) || !screen.nodes[target].widget) {
        return;
    }
    // try_emplace stores the colour on the first meeting and leaves it alone afterwards. This has
    // to happen before set_node_color below, or a pressed colour could be taken for the base. The
    // key is the target, so buttons sharing one target also share its base.
    const Rgba& base = bases.try_emplace({screen_entity, target}, screen.nodes[target].widget->color).first->second;
    if (!button.pressed_color) {
        return;
    }
    // Pressed wins over hovered, and a hovered button without a hover colour shows the base.
    // Because of the return above, a hover colour has no effect unless a pressed colour is set as
    // well.
    const Rgba colour = pressed ? *button.pressed_color : hovered && button.hover_color ? *button.hover_color : base;
    set_node_color(screen, target, colour);
}

// The views point into the caller's text, which must outlive them. Empty pieces are kept and
// spaces are not trimmed: "a,,b" gives "a", "" and "b", and an empty text gives one empty name.
std::vector<std::string_view> split_names(std::string_view list) {
    std::vector<std::string_view> names;
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) {
            return names;
        }
        start = comma + 1;
    }
}

}  // namespace

bool cursor_grabbed(World& world) {
    for (auto [entity, window] : world.query<engine::window::Window>()) {
        if (window.cursor.grab != engine::window::CursorGrab::None) {
            return true;
        }
    }
    return false;
}

// Areas are held by pressing them again on any run that finds them in another state. This reaches
// the systems that read Interaction, but emit_clicks also wants a fresh left mouse press, so a
// press made here sends no click by itself.
void auto_press(engine::app::Sys& sys) {
    const std::optional<std::string> list = env::get("BKFR_PRESS");
    const auto* time = sys.resource<engine::app::VirtualTime>();
    if (!list || time == nullptr || time->elapsed < auto_press_delay) {
        return;
    }
    // The names are views into `list`, which stays alive until the function returns.
    const std::vector<std::string_view> names = split_names(*list);
    World& world = sys.world();
    std::vector<Entity> to_press;
    for (auto [entity, state, hit] : sys.query<Interaction, Hit>()) {
        const NodeDef* node = hit_node(world, hit);
        if (node != nullptr && state != Interaction::Pressed &&
            std::find(names.begin(), names.end(), node->name) != names.end()) {
            to_press.push_back(entity);
        }
    }
    for (const Entity entity : to_press) {
        *world.get_mut<Interaction>(entity) = Interaction::Pressed;
    }
}

void highlight_hits(engine::app::Sys& sys) {
    World& world = sys.world();
    const bool grabbed = cursor_grabbed(world);
    // A reference to this system's own stored value, so the assignment below is what the next run
    // compares with.
    bool& last_grabbed = sys.local<bool>();
    const bool grab_changed = grabbed != last_grabbed;
    last_grabbed = grabbed;
    std::vector<std::tuple<Entity, Hit, Interaction>> changed;
    // When the grab starts or ends, areas need a new shade although their Interaction may not have
    // changed, so all of them are visited. Otherwise an area lit at the moment of the grab could
    // stay lit.
    if (grab_changed) {
        for (auto [entity, state, hit] : sys.query<Interaction, Hit>()) changed.emplace_back(entity, hit, state);
    } else {
        for (auto [entity, state, hit] : sys.query<Interaction, Hit, Changed<Interaction>>()) {
            changed.emplace_back(entity, hit, state);
        }
    }
    for (const auto& [entity, hit, state] : changed) {
        show_highlight(world, entity, hit, state, grabbed);
    }
}

void button_feedback(engine::app::Sys& sys) {
    World& world = sys.world();
    const bool grabbed = cursor_grabbed(world);
    BaseColours& bases = sys.local<BaseColours>();
    std::vector<std::pair<Hit, Interaction>> changed;
    for (auto [entity, state, hit] : sys.query<Interaction, Hit, Changed<Interaction>>()) {
        // Hit and state are copied, so the second loop can change screens without relying on the
        // query.
        changed.emplace_back(hit, state);
    }
    for (const auto& [hit, state] : changed) {
        if (hit_node(world, hit) == nullptr) {
            continue;
        }
        NguiScreen& screen = *world.get_mut<NguiScreen>(hit.screen);
        // While the cursor is grabbed both flags are false, so a change of state plays the release
        // side and restores the base colour.
        const bool pressed = state == Interaction::Pressed && !grabbed;
        const bool hovered = state == Interaction::Hovered && !grabbed;
        const NodeDef& node = screen.nodes[hit.node];
        if (node.press) {
            const PressDef press = *node.press;  // the screen's node list may grow while it plays
            play_press(screen, press, pressed);
        }
        // The node is looked up again by index because play_press may have grown the list, which
        // would leave the reference `node` dangling.
        if (screen.nodes[hit.node].button) {
            play_button(screen, hit.screen, hit.node, bases, pressed, hovered);
        }
    }
}

void emit_clicks(engine::app::Sys& sys) {
    World& world = sys.world();
    const auto* mouse = sys.resource<engine::window::ButtonInput<engine::window::MouseButton>>();
    // The click comes when the button goes down, not when it is released. The mouse test keeps out
    // changes to Pressed that arrive without a new left press.
    if (cursor_grabbed(world) || mouse == nullptr || !mouse->just_pressed(engine::window::MouseButton::left())) {
        return;
    }
    std::vector<NguiClick> clicks;
    for (auto [entity, state, hit] : sys.query<Interaction, Hit, Changed<Interaction>>()) {
        const NguiScreen* screen = world.get<NguiScreen>(hit.screen);
        if (state == Interaction::Pressed && screen != nullptr && screen->has_node(hit.node)) {
            engine::log::get("brickfire::ngui")->info("ngui click: {}", node_path(*screen, hit.node));
            // The name is copied into the event, so a reader does not depend on the screen's node
            // list.
            clicks.push_back(NguiClick{screen->nodes[hit.node].name, hit.screen, hit.node});
        }
    }
    for (NguiClick& click : clicks) {
        sys.write(std::move(click));
    }
}

void drag_sliders(engine::app::Sys& sys) {
    World& world = sys.world();
    // A slider's hit area is the one its screen records for the slider node.
    NodeCache& sliders = sys.local<NodeCache>();
    std::vector<std::pair<Hit, float>> moves;
    for (auto [entity, screen] : sys.query<NguiScreen>()) {
        for (const uint64_t node :
             sliders.nodes(entity, screen, [](const NodeDef& n) { return n.slider.has_value(); })) {
            // The hit list may be shorter than the node list; a slider beyond its end counts as
            // having no hit area.
            const Entity hit = node < screen.hits.size() ? screen.hits[node] : Entity::none();
            const Interaction* state = hit != Entity::none() ? world.get<Interaction>(hit) : nullptr;
            const auto* cursor = state != nullptr ? world.get<engine::ui::RelativeCursorPosition>(hit) : nullptr;
            if (state == nullptr || *state != Interaction::Pressed || cursor == nullptr || !cursor->normalized) {
                continue;
            }
            // The cursor position is measured from the middle of the area, so -0.25 becomes 0.25
            // and 0 becomes 0.5. A cursor dragged past either end is held at 0 or 1.
            const float value = std::clamp(cursor->normalized->x + 0.5f, 0.0f, 1.0f);
            const auto stored = screen.sliders.find(node);
            // Until a value has been stored for the slider, the layout's starting value is the one
            // to compare with.
            const float current = stored != screen.sliders.end() ? stored->second : screen.nodes[node].slider->value;
            // The small threshold keeps a held but resting cursor from sending an event on each
            // run.
            if (std::fabs(current - value) > 0.001f) {
                moves.emplace_back(Hit{entity, node}, value);
            }
        }
    }
    for (const auto& [hit, value] : moves) {
        // The value is set before the event is written, and both happen after the query has ended.
        set_slider_value(*world.get_mut<NguiScreen>(hit.screen), hit.node, value);
        sys.write(NguiSlider{hit.screen, hit.node, value});
    }
}

}  // namespace brickfire::ngui
