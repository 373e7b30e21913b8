/*
 * Wraps the primary window as a RenderSurface. The instance extensions are read at once, while
 * surface creation and size queries are callbacks that look the window up again by its entity each
 * time they run.
 */
#include "engine/render/window_surface.hpp"

#include "engine/window/sdl_windows.hpp"
#include "engine/window/window_plugin.hpp"

namespace engine::render {

namespace {

// Looked up on every use: the window module may close the window while the renderer lives on.
window::SdlWindow* find_window(const ecs::World& world, ecs::Entity entity) {
    const auto* windows = world.resource<window::SdlWindows>();
    return windows != nullptr ? windows->get(entity) : nullptr;
}

}  // namespace

std::optional<RenderSurface> primary_window_surface(ecs::World& world) {
    std::optional<ecs::Entity> primary;
    for (auto [entity, marker] : world.query<window::PrimaryWindow>()) {
        // Should several entities carry the marker, the last one the query yields is used.
        primary = entity;
    }
    window::SdlWindow* sdl = primary ? find_window(world, *primary) : nullptr;
    if (sdl == nullptr) {
        return std::nullopt;
    }
    // The callbacks keep this plain pointer, so the world must outlive the returned surface and
    // stay at the same address.
    const ecs::World* source = &world;
    const ecs::Entity entity = *primary;
    return RenderSurface{sdl->vulkan_instance_extensions(),
                         [source, entity](VkInstance instance) -> Result<VkSurfaceKHR> {
                             window::SdlWindow* window = find_window(*source, entity);
                             if (window == nullptr) {
                                 return Error{"the primary window is gone"};
                             }
                             return window->create_vulkan_surface(instance);
                         },
                         [source, entity] {
                             window::SdlWindow* window = find_window(*source, entity);
                             // A closed window reports zero, the same size as a minimised one.
                             return window != nullptr ? window->physical_size() : glm::uvec2(0);
                         }};
}

}  // namespace engine::render
