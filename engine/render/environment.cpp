/*
 * Computes how much fog covers a surface at a given distance, and checks whether an image's
 * dimensions form a vertical strip of six square faces.
 */
#include "engine/render/environment.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine::render {

float fog_amount(const FogFalloff& falloff, float distance) {
    switch (falloff.kind) {
        case FogFalloff::Kind::Linear: {
            const float span = falloff.end - falloff.start;
            // Avoids dividing by a zero or negative span; fog becomes a step at `end`. With both
            // at 10, distance 9 gives 0 and 10 gives 1.
            if (!(span > 0.0f)) {
                return distance >= falloff.end ? 1.0f : 0.0f;
            }
            return std::clamp((distance - falloff.start) / span, 0.0f, 1.0f);
        }
        case FogFalloff::Kind::Exponential: return 1.0f - std::exp(-std::max(falloff.density, 0.0f) * distance);
        case FogFalloff::Kind::ExponentialSquared: {
            const float d = std::max(falloff.density, 0.0f) * distance;
            return 1.0f - std::exp(-d * d);
        }
    }
    return 0.0f;
}

Result<uint32_t> cube_face_size(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) {
        return Error{"the image is empty"};
    }
    // Tested before the division below, which would truncate 1537 / 6 to 256 and accept it for
    // width 256.
    if (height % 6 != 0) {
        return Error{"height " + std::to_string(height) + " is not a multiple of 6"};
    }
    if (height / 6 != width) {
        return Error{"faces of " + std::to_string(width) + "x" + std::to_string(height / 6) + " are not square"};
    }
    return width;
}

}  // namespace engine::render
