#pragma once
// The steps of extract_frame, one per kind of thing extracted.

#include "engine/render/extract.hpp"

namespace engine::render::extract_parts {

// Active cameras with a known target size, sorted by order (stable for equal orders).
void extract_views(ecs::World& world, glm::uvec2 window_size, ExtractedFrame& frame);
void extract_lights(ecs::World& world, ExtractedFrame& frame);
// The first irradiance volume placed by a light-probe box.
void extract_volume(ecs::World& world, ExtractedFrame& frame);
// Drawable entities with their materials, world boxes and joint matrices.
void extract_draws(ecs::World& world, ExtractedFrame& frame);
// Fills each view's opaque, transparent and light lists; returns per draw whether any view drew it.
std::vector<bool> cull_views(ExtractedFrame& frame);

}  // namespace engine::render::extract_parts
