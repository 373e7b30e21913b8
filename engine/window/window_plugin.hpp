#pragma once
// The window module in the app: the primary window entity, the real windows behind every
// `Window` entity, and the input resources and messages, collected each frame in PreUpdate.

#include <optional>

#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"

namespace engine::window {

struct WindowPluginSettings {
    // Spawned as the primary window entity; none for an app without a window of its own.
    std::optional<Window> primary_window = Window{};
    // Closing the primary window ends the app with status 0.
    bool exit_on_primary_closed = true;
};

// Systems that collect input run in this set; readers of this frame's input order after it.
struct InputSystems {};

void window_plugin(app::App& app, const WindowPluginSettings& settings = {});

// The systems, for ordering against them.
void create_windows(app::Sys& sys);
void collect_input(app::Sys& sys);
void close_windows(app::Sys& sys);
void sync_windows(app::Sys& sys);

}  // namespace engine::window
