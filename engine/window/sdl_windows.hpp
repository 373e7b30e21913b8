#pragma once
// The window module's resource of real windows. Inside the engine only: the renderer takes its
// window surfaces from here; game code sees windows as `Window` entities.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

#include "engine/ecs/entity.hpp"
#include "engine/window/sdl_window.hpp"

namespace engine::window {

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

}  // namespace engine::window
