#pragma once
// Lights. Direction comes from the entity's GlobalTransform (forward is -Z). Lights light the
// views whose layers they share (RenderLayers on the light; layer 0 without one). Directional and
// spot lights can cast shadows from opaque geometry; at most max_shadow_maps per view do.

#include <glm/vec3.hpp>

namespace engine::render {

// Shadow settings of a light. Biases push the looked-up point off the surface to avoid
// self-shadowing: towards the light (depth) and along the surface normal (normal), in metres.
struct LightShadows {
    bool enabled = false;
    float depth_bias = 0.02f;
    float normal_bias = 0.02f;
    float near_plane = 0.1f;  // metres; spot lights' shadow frustum starts here
};

struct DirectionalLight {
    glm::vec3 color{1.0f};         // linear RGB
    float illuminance = 10000.0f;  // lux
    LightShadows shadows;
    bool affects_lightmapped_meshes = true;  // false: meshes with a Lightmap get no light from it
};

struct PointLight {
    glm::vec3 color{1.0f};
    float intensity = 800000.0f;  // lumens
    float range = 20.0f;          // metres; no light beyond
    float radius = 0.0f;          // metres; size of the emitting sphere
    LightShadows shadows;         // point lights draw no shadow maps; kept for their biases
    bool affects_lightmapped_meshes = true;
};

struct SpotLight {
    glm::vec3 color{1.0f};
    float intensity = 800000.0f;  // lumens
    float range = 20.0f;
    float radius = 0.0f;
    float inner_angle = 0.0f;        // radians from the axis: full light inside
    float outer_angle = 0.7853982f;  // radians: no light outside
    LightShadows shadows;
    bool affects_lightmapped_meshes = true;
};

// Light that reaches every surface from all directions (a resource).
struct AmbientLight {
    glm::vec3 color{1.0f};
    float brightness = 80.0f;  // cd/m^2
    bool affects_lightmapped_meshes = true;
};

}  // namespace engine::render
