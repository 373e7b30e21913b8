#include "engine/render/shadows.hpp"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

namespace engine::render {

namespace {

// Casters up to this far behind the covered region (towards the light) still cast, in metres.
constexpr float kCasterReach = 100.0f;
constexpr float kSpotShadowNear = 0.05f;  // metres

glm::vec3 any_up(glm::vec3 direction) {
    return std::abs(direction.y) > 0.99f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
}

bool casts(asset::AlphaMode mode) { return mode == asset::AlphaMode::Opaque || mode == asset::AlphaMode::Mask; }

}  // namespace

glm::mat4 spot_shadow_matrix(const ExtractedLight& light) {
    const float fov = std::clamp(2.0f * std::acos(std::clamp(light.cos_outer, -1.0f, 1.0f)), 0.01f, 3.0f);
    const float range = std::max(light.range, kSpotShadowNear * 2.0f);
    const glm::mat4 view = glm::lookAt(light.position, light.position + light.direction, any_up(light.direction));
    return glm::perspectiveRH_ZO(fov, 1.0f, range, kSpotShadowNear) * view;  // near and far swapped: reversed Z
}

glm::mat4 directional_shadow_matrix(const ExtractedLight& light, const ExtractedView& view) {
    // The view's frustum from its near plane out to the shadow distance, as a bounding sphere:
    // a sphere keeps the map's size steady while the camera turns.
    const glm::mat4 inverse = glm::inverse(view.view_projection);
    glm::vec3 corners[8];
    for (int i = 0; i < 4; ++i) {
        const glm::vec2 xy{i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f};
        const glm::vec4 near = inverse * glm::vec4(xy, 1.0f, 1.0f);  // reversed Z: the near plane is 1
        const glm::vec4 far = inverse * glm::vec4(xy, 0.0f, 1.0f);
        corners[i] = glm::vec3(near) / near.w;
        const glm::vec3 far_point = glm::vec3(far) / far.w;
        const glm::vec3 ray = far_point - corners[i];
        const float length = glm::length(ray);
        corners[i + 4] = corners[i] + ray * std::min(1.0f, directional_shadow_distance / std::max(length, 1e-6f));
    }
    glm::vec3 center{0.0f};
    for (const glm::vec3& c : corners) {
        center += c / 8.0f;
    }
    float radius = 0.0f;
    for (const glm::vec3& c : corners) {
        radius = std::max(radius, glm::distance(c, center));
    }
    radius = std::max(radius, 0.01f);
    const glm::vec3 eye = center - light.direction * (radius + kCasterReach);
    const glm::mat4 light_view = glm::lookAt(eye, center, any_up(light.direction));
    return glm::orthoRH_ZO(-radius, radius, -radius, radius, 2.0f * radius + kCasterReach, 0.0f) * light_view;
}

void plan_shadows(ExtractedFrame& frame) {
    for (uint32_t i = 0; i < frame.draws.size(); ++i) {
        if (casts(frame.draws[i].alpha_mode)) {
            frame.shadow_casters.push_back(i);
        }
    }
    // Grouped by mesh: fewer buffer binds and longer instanced runs.
    std::stable_sort(frame.shadow_casters.begin(), frame.shadow_casters.end(),
                     [&](uint32_t a, uint32_t b) { return frame.draws[a].mesh < frame.draws[b].mesh; });
    for (ExtractedView& view : frame.views) {
        for (uint32_t index : view.lights) {
            const ExtractedLight& light = frame.lights[index];
            if (!light.shadows || light.kind == ExtractedLight::Kind::Point || view.shadows.size() == max_shadow_maps) {
                continue;
            }
            view.shadows.push_back({index, light.kind == ExtractedLight::Kind::Spot
                                               ? spot_shadow_matrix(light)
                                               : directional_shadow_matrix(light, view)});
        }
    }
}

}  // namespace engine::render
