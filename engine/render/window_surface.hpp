#pragma once
// The bridge to the window module: the primary window it created, as the surface the renderer
// presents to.

#include <optional>

#include "engine/ecs/world.hpp"
#include "engine/render/settings.hpp"

namespace engine::render {

// The primary window's surface source, when the window module holds a real window for it;
// none otherwise (the renderer then runs headless).
std::optional<RenderSurface> primary_window_surface(ecs::World& world);

}  // namespace engine::render
