#pragma once
// Shadow planning: which of a view's lights get a shadow map and the projections they use.

#include "engine/render/extract.hpp"

namespace engine::render {

// Directional shadows cover the view out to this distance (metres) from its camera.
inline constexpr float directional_shadow_distance = 60.0f;

// Fills every view's shadow list and the frame's shadow casters.
void plan_shadows(ExtractedFrame& frame);

// The reversed-Z view-projection of a spot light's shadow map.
glm::mat4 spot_shadow_matrix(const ExtractedLight& light);
// The reversed-Z orthographic view-projection of a directional light covering `view` out to
// directional_shadow_distance.
glm::mat4 directional_shadow_matrix(const ExtractedLight& light, const ExtractedView& view);

}  // namespace engine::render
