#pragma once
// The window module in the app: the primary window entity, the real windows behind every
// `Window` entity, and the input resources and messages, collected each frame in PreUpdate.

#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/app/app.hpp"
#include "engine/window/input.hpp"
#include "engine/window/sdl_window.hpp"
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

// The real windows, by entity. Owned by the window module; the renderer asks it for surfaces.
class SdlWindows {
public:
    SdlWindow* get(ecs::Entity entity) const;
    std::optional<ecs::Entity> entity_of(uint32_t sdl_id) const;
    void insert(ecs::Entity entity, std::unique_ptr<SdlWindow> window);
    void erase(ecs::Entity entity);
    template <typename F>
    void for_each(F&& visit) const {
        for (const auto& [bits, window] : windows_) {
            visit(entities_.at(bits), *window);
        }
    }

private:
    std::unordered_map<uint64_t, std::unique_ptr<SdlWindow>> windows_;
    std::unordered_map<uint64_t, ecs::Entity> entities_;
};

void window_plugin(app::App& app, const WindowPluginSettings& settings = {});

// The systems, for ordering against them.
void create_windows(app::Sys& sys);
void collect_input(app::Sys& sys);
void close_windows(app::Sys& sys);
void sync_windows(app::Sys& sys);

}  // namespace engine::window
