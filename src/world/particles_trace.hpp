#pragma once
// The text forms of the effect traces (BKFR_TRACE_FX), shared by the systems that write them.

#include <optional>
#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/ecs/entity.hpp"
#include "engine/render/camera.hpp"

namespace brickfire::particles::trace {

// True while BKFR_TRACE_FX is set, to any value (the empty one included).
bool enabled();

// "[x, y, z]" with `decimals` digits after the point.
std::string vec(glm::vec3 value, int decimals);
std::string vec(glm::vec4 value, int decimals);
// "None" or "Some(<entity>)".
std::string entity(std::optional<engine::ecs::Entity> value);
// "RenderLayers([0, 1])": the layer numbers in the mask.
std::string layers(engine::render::RenderLayers value);

}  // namespace brickfire::particles::trace
