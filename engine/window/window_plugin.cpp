/*
 * Ties `Window` entities to real SDL windows, frame by frame. In PreUpdate, `create_windows` drops
 * real windows whose entity has lost its `Window` and makes missing ones; `collect_input` then
 * pumps SDL and spreads the events over input resources, messages and `Window` components. In
 * Last, `close_windows` despawns what was asked to close and `sync_windows` passes the program's
 * changes to SDL. Values the platform reported are marked as applied on the way in, so they are
 * not sent back.
 */
#include "engine/window/window_plugin.hpp"

#include <algorithm>

#include "engine/base/log.hpp"
#include "engine/window/sdl_windows.hpp"

namespace engine::window {

namespace {

// Kept as a resource so that `close_windows` can still read it after the plugin has been set up.
struct PluginSettings {
    bool exit_on_primary_closed = true;
};

// The entity of a window by SDL id, or none when it is not ours.
std::optional<ecs::Entity> window_entity(app::Sys& sys, uint32_t sdl_id) {
    const auto* windows = sys.resource<SdlWindows>();
    return windows != nullptr ? windows->entity_of(sdl_id) : std::nullopt;
}

// Has to run before new events are added; otherwise the motion and scroll sums would carry over
// from frame to frame.
void clear_frame_input(app::Sys& sys) {
    sys.res_mut<ButtonInput<KeyCode>>().clear();
    sys.res_mut<ButtonInput<MouseButton>>().clear();
    sys.res_mut<AccumulatedMouseMotion>() = {};
    sys.res_mut<AccumulatedMouseScroll>() = {};
}

void apply_buttons(app::Sys& sys, const PlatformEvents& events) {
    auto& keys = sys.res_mut<ButtonInput<KeyCode>>();
    for (const PlatformEvents::Key& key : events.keys) {
        // Keys without a code value all share this one, so recording them would mix up different
        // keys.
        if (key.key == KeyCode::Unidentified) {
            continue;
        }
        key.down ? keys.press(key.key) : keys.release(key.key);
    }
    auto& mouse = sys.res_mut<ButtonInput<MouseButton>>();
    for (const PlatformEvents::Button& button : events.buttons) {
        button.down ? mouse.press(button.button) : mouse.release(button.button);
    }
}

// `scale` turns window units into physical pixels: a delta of 3 at scale 2.0 becomes 6, in both
// the sum and the message.
void apply_motion(app::Sys& sys, const PlatformEvents& events, float scale) {
    auto& motion = sys.res_mut<AccumulatedMouseMotion>();
    for (MouseMotion event : events.motion) {
        event.delta *= scale;
        motion.delta += event.delta;
        sys.write(event);
    }
    auto& scroll = sys.res_mut<AccumulatedMouseScroll>();
    for (const MouseWheel& wheel : events.wheel) {
        scroll.unit = wheel.unit;
        scroll.delta += glm::vec2(wheel.x, wheel.y);
        sys.write(wheel);
    }
}

// Brings the Window components in line with what the platform reported.
void apply_window_events(app::Sys& sys, const PlatformEvents& events) {
    ecs::World& world = sys.world();
    auto& windows = sys.res_mut<SdlWindows>();
    // Skips events whose window or `Window` component is gone. The mark must follow `update`,
    // since it copies the fields that `update` has just written.
    auto with_window = [&](uint32_t sdl_id, auto&& update) {
        const std::optional<ecs::Entity> entity = windows.entity_of(sdl_id);
        Window* window = entity ? world.get_mut<Window>(*entity) : nullptr;
        if (window != nullptr) {
            update(*entity, *window);
            windows.get(*entity)->mark_platform_state(*window);
        }
    };
    for (const PlatformEvents::Resize& resize : events.resizes) {
        with_window(resize.window_id, [&](ecs::Entity entity, Window& window) {
            SdlWindow* sdl = windows.get(entity);
            // Read from SDL rather than from the event, so several resizes in one pump all give
            // the current pixel size. Size and scale must both be set before `logical_size`
            // divides one by the other.
            window.physical_size = sdl->physical_size();
            window.platform_scale_factor = sdl->platform_scale_factor();
            const glm::vec2 logical = window.logical_size();
            sys.write(WindowResized{entity, logical.x, logical.y});
        });
    }
    for (const auto& [sdl_id, focused] : events.focus) {
        with_window(sdl_id, [&](ecs::Entity, Window& window) { window.focused = focused; });
    }
    for (const PlatformEvents::CursorMove& move : events.cursor) {
        with_window(move.window_id, [&](ecs::Entity, Window& window) {
            // SDL reports window points; logical pixels are physical pixels over the scale factor.
            window.cursor_position.reset();
            if (move.position) {
                // With a platform scale of 2 and an override of 1.5, point 300 is pixel 600 and
                // logical position 400.
                window.cursor_position = *move.position * window.platform_scale_factor / window.scale_factor();
            }
        });
    }
    for (uint32_t sdl_id : events.close_requests) {
        if (auto entity = windows.entity_of(sdl_id)) {
            sys.write(WindowCloseRequested{*entity});
        }
    }
    for (const auto& [sdl_id, path] : events.drops) {
        // A drop on an unknown window is still reported, with no entity, so the path isn't lost.
        sys.write(FileDropped{window_entity(sys, sdl_id).value_or(ecs::Entity::none()), path});
    }
}

// Motion events are stored without a window id, so the primary window's factor serves for all of
// them; 1.0 when there is no such window.
float primary_motion_scale(app::Sys& sys) {
    for (auto [entity, window] : sys.query<Window, ecs::With<PrimaryWindow>>()) {
        return window.platform_scale_factor;
    }
    return 1.0f;
}

}  // namespace

void create_windows(app::Sys& sys) {
    auto& windows = sys.res_mut<SdlWindows>();
    // Collected first, because erasing inside `for_each` would invalidate the map iterator it is
    // using.
    std::vector<ecs::Entity> gone;
    windows.for_each([&](ecs::Entity entity, const SdlWindow&) {
        if (!sys.world().has<Window>(entity)) {
            gone.push_back(entity);
        }
    });
    for (ecs::Entity entity : gone) {
        windows.erase(entity);
    }
    for (auto [entity, window] : sys.query<ecs::Mut<Window>, ecs::Added<Window>>()) {
        if (windows.get(entity) != nullptr) {
            continue;
        }
        auto created = SdlWindow::create(window, /*vulkan=*/true);
        if (!created) {
            log::get("engine::window")->error("window: {}", created.error());
            // One failed window asks the whole app to exit with status 1; the loop still tries the
            // others.
            sys.write(app::AppExit{1});
            continue;
        }
        // The real size can differ from the requested one, so it is read back before the state is
        // marked as applied.
        window.physical_size = (*created)->physical_size();
        window.platform_scale_factor = (*created)->platform_scale_factor();
        (*created)->mark_applied(window);
        // `sync_windows` skips entities without a real window, so a cursor that was added earlier
        // is set here.
        if (const auto* cursor = sys.world().get<CustomCursor>(entity)) {
            (*created)->set_cursor_image(&cursor->image);
        }
        windows.insert(entity, std::move(created.value()));
    }
}

void collect_input(app::Sys& sys) {
    clear_frame_input(sys);
    if (sys.resource<SdlWindows>() == nullptr) {
        return;
    }
    const PlatformEvents events = pump_sdl_events();
    apply_buttons(sys, events);
    // Motion uses the scale known before this pump's window events, which are applied in the next
    // step.
    apply_motion(sys, events, primary_motion_scale(sys));
    apply_window_events(sys, events);
    for (const GamepadConnection& gamepad : events.gamepads) {
        sys.write(gamepad);
    }
    if (events.quit) {
        // A quit names no window, so it becomes a close request for the primary one and takes the
        // same path.
        for (auto [entity] : sys.query<ecs::With<PrimaryWindow>>()) {
            sys.write(WindowCloseRequested{entity});
        }
    }
}

void close_windows(app::Sys& sys) {
    const bool exit_on_primary = sys.res<PluginSettings>().exit_on_primary_closed;
    // The last window's close and the quit that follows it both ask to close it.
    std::vector<ecs::Entity> closed;
    for (const WindowCloseRequested& request : sys.read<WindowCloseRequested>()) {
        // The despawn below is queued, so an entity can still be alive when a second request for
        // it comes up; `closed` catches that, and `alive` catches requests for entities already
        // gone.
        if (!sys.world().alive(request.window) ||
            std::find(closed.begin(), closed.end(), request.window) != closed.end()) {
            continue;
        }
        closed.push_back(request.window);
        const bool primary = sys.world().has<PrimaryWindow>(request.window);
        sys.commands().despawn(request.window);
        if (primary && exit_on_primary) {
            sys.write(app::AppExit{0});
        }
    }
}

void sync_windows(app::Sys& sys) {
    auto& windows = sys.res_mut<SdlWindows>();
    for (auto [entity, window] : sys.query<Window, ecs::Changed<Window>>()) {
        if (SdlWindow* sdl = windows.get(entity)) {
            sdl->apply(window);
        }
    }
    for (auto [entity, cursor] : sys.query<CustomCursor, ecs::Changed<CustomCursor>>()) {
        if (SdlWindow* sdl = windows.get(entity)) {
            sdl->set_cursor_image(&cursor.image);
        }
    }
}

void window_plugin(app::App& app, const WindowPluginSettings& settings) {
    app.add_plugin("engine::window", [&](app::App& app) {
        app.init_resource<ButtonInput<KeyCode>>();
        app.init_resource<ButtonInput<MouseButton>>();
        app.init_resource<AccumulatedMouseMotion>();
        app.init_resource<AccumulatedMouseScroll>();
        app.insert_resource(SdlWindows{});
        app.insert_resource(PluginSettings{settings.exit_on_primary_closed});
        app.add_message<MouseMotion>();
        app.add_message<MouseWheel>();
        app.add_message<WindowResized>();
        app.add_message<WindowCloseRequested>();
        app.add_message<FileDropped>();
        app.add_message<GamepadConnection>();
        if (settings.primary_window) {
            // This makes only the entity; `create_windows` opens the real window when it first
            // runs.
            app.world().spawn(Window(*settings.primary_window), PrimaryWindow{});
        }
        // Windows are created before input is collected, so the first events of a new window
        // already find their entity.
        app.add_systems<app::PreUpdate>(
            app::chain(BKFR_SYSTEM(create_windows), BKFR_SYSTEM(collect_input)).in_set<InputSystems>());
        app.add_systems<app::Last>(app::chain(BKFR_SYSTEM(close_windows), BKFR_SYSTEM(sync_windows)));
    });
}

}  // namespace engine::window
