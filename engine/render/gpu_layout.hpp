#pragma once
// Data laid out exactly as the shaders read it (std140 uniform blocks, instances, vertex
// attributes). Any change here goes with a change in shaders/*.glsl.

#include <cstdint>

#include <glm/gtc/type_precision.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/render/extract.hpp"

namespace engine::render::gpu_layout {

// One interleaved vertex; attributes a mesh lacks get neutral values.
struct Vertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv0;
    glm::vec2 uv1;
    glm::vec4 tangent;
    glm::vec4 color;
    glm::u16vec4 joints;
    glm::vec4 weights;
};
static_assert(sizeof(Vertex) == 96);

struct Light {
    glm::vec4 position_range;
    glm::vec4 color_kind;  // w: 0 directional, 1 point, 2 spot
    glm::vec4 direction_radius;
    glm::vec4 spot;    // x cos(inner), y cos(outer), z lights lightmapped meshes
    glm::vec4 shadow;  // x shadow map layer (-1: none), y depth bias, z normal bias
};

struct ViewUniform {
    glm::mat4 view_projection;
    glm::vec4 camera_position;
    glm::vec4 params;   // x exposure multiplier, y tone mapping on, z light count
    glm::vec4 ambient;  // rgb light, w lights lightmapped meshes
    Light lights[max_view_lights];
    glm::mat4 shadow_view_projections[max_shadow_maps];
    glm::vec4 fog_color;          // linear RGBA, alpha the fog's strength
    glm::vec4 fog_params;         // x falloff kind + 1 (0: no fog), y start, z end, w density
    glm::mat4 sky_from_world;     // world directions to the sky image's
    glm::vec4 sky_params;         // x brightness
    glm::mat4 volume_from_world;  // world to the irradiance volume's unit cube (-0.5..0.5)
    glm::vec4 volume_params;      // x intensity, y lights lightmapped meshes, z 1: the view has a volume
    glm::vec4 volume_falloff;     // xyz fraction of the box that fades out towards its faces
};

struct MaterialUniform {
    glm::vec4 base_color;
    glm::vec4 emissive;
    glm::vec4 params0;          // metallic, perceptual roughness, alpha cutoff, normal map scale
    glm::vec4 params1;          // occlusion strength, unlit, double-sided, alpha mode
    glm::vec4 uv_transform[3];  // columns of the 2D affine matrix
    glm::vec4 params2;          // fog enabled, reflectance, lightmap exposure

    bool operator==(const MaterialUniform&) const = default;
};

// Per drawn entity, in the instance storage buffer (std430).
struct Instance {
    glm::mat4 model;
    glm::uvec4 params;        // x first joint, y joint count (0: not skinned), z lightmap sampling
    glm::vec4 lightmap_rect;  // xy min, zw max corner of the entity's rectangle in its lightmap
};
static_assert(sizeof(Instance) == 96);

// How an instance samples its lightmap (Instance::params.z).
enum class LightmapSampling : uint32_t { None = 0, Bilinear = 1, Bicubic = 2 };

inline Instance instance_of(const DrawItem& draw) {
    const LightmapSampling sampling = draw.lightmap == 0      ? LightmapSampling::None
                                      : draw.lightmap_bicubic ? LightmapSampling::Bicubic
                                                              : LightmapSampling::Bilinear;
    return {draw.model, glm::uvec4(draw.joint_offset, draw.joint_count, static_cast<uint32_t>(sampling), 0),
            draw.lightmap_rect};
}

// Textures of the material set, in binding order 1..7: the standard material's five, then the
// draw's lightmap and the frame's irradiance volume.
inline constexpr uint32_t material_texture_count = 7;
inline constexpr uint32_t lightmap_texture = 5;  // index into the material's textures
inline constexpr uint32_t volume_texture = 6;

}  // namespace engine::render::gpu_layout
