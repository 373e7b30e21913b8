/*
 * Keeps real windows and their entities in two maps under the same key, the entity's bits;
 * `insert` and `erase` change both together, because the `at` lookups throw on a missing key.
 */
#include "engine/window/sdl_windows.hpp"

namespace engine::window {

SdlWindow* SdlWindows::get(ecs::Entity entity) const {
    auto found = windows_.find(entity.bits());
    return found != windows_.end() ? found->second.get() : nullptr;
}

std::optional<ecs::Entity> SdlWindows::entity_of(uint32_t sdl_id) const {
    for (const auto& [bits, window] : windows_) {
        if (window->sdl_id() == sdl_id) {
            return entities_.at(bits);
        }
    }
    return std::nullopt;
}

// A second insert for the same entity destroys its former window.
void SdlWindows::insert(ecs::Entity entity, std::unique_ptr<SdlWindow> window) {
    windows_[entity.bits()] = std::move(window);
    entities_[entity.bits()] = entity;
}

void SdlWindows::erase(ecs::Entity entity) {
    windows_.erase(entity.bits());
    entities_.erase(entity.bits());
}

}  // namespace engine::window
