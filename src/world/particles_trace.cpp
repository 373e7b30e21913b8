/*
 * Turns vectors, optional entities and layer masks into the bracketed text of effect trace lines,
 * and reads the environment switch for them. The functions share no state and can be called in any
 * order.
 */
#include "src/world/particles_trace.hpp"

#include <fmt/format.h>

#include "src/core/env.hpp"

namespace brickfire::particles::trace {

bool enabled() { return env::is_set("BKFR_TRACE_FX"); }

std::string vec(glm::vec3 value, int decimals) {
    // Each nested {} takes the next argument, so the precision has to follow every component.
    return fmt::format("[{:.{}f}, {:.{}f}, {:.{}f}]", value.x, decimals, value.y, decimals, value.z, decimals);
}

std::string vec(glm::vec4 value, int decimals) {
    return fmt::format("[{:.{}f}, {:.{}f}, {:.{}f}, {:.{}f}]", value.x, decimals, value.y, decimals, value.z, decimals,
                       value.w, decimals);
}

std::string entity(std::optional<engine::ecs::Entity> value) {
    return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string layers(engine::render::RenderLayers value) {
    std::string out = "RenderLayers([";
    bool first = true;
    for (unsigned layer = 0; layer < 64; ++layer) {
        // Mask 0b101 gives "RenderLayers([0, 2])"; a zero mask gives "RenderLayers([])".
        if ((value.mask >> layer) & 1u) {
            out += fmt::format("{}{}", first ? "" : ", ", layer);
            first = false;
        }
    }
    return out + "])";
}

}  // namespace brickfire::particles::trace
