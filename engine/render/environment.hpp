#pragma once
// What surrounds the drawn meshes: distance fog and the cubemap sky (per camera), baked light
// (lightmaps per mesh, irradiance volumes placed by light-probe boxes).

#include <cstdint>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine::render {

// How fog thickens with distance from the camera.
struct FogFalloff {
    enum class Kind : uint8_t { Linear, Exponential, ExponentialSquared } kind = Kind::Linear;
    float start = 0.0f;     // metres, Linear: no fog nearer
    float end = 100.0f;     // metres, Linear: full fog beyond
    float density = 0.01f;  // per metre, the exponential kinds

    static FogFalloff linear(float start, float end) { return {Kind::Linear, start, end, 0.0f}; }
    static FogFalloff exponential(float density) { return {Kind::Exponential, 0.0f, 0.0f, density}; }
    static FogFalloff exponential_squared(float density) { return {Kind::ExponentialSquared, 0.0f, 0.0f, density}; }
};

// Distance fog of a camera. Lit and fog-enabled unlit surfaces fade to `color`; looking towards a
// directional light adds its colour with the given exponent (alpha 0: none).
struct DistanceFog {
    glm::vec4 color{1.0f};                    // linear RGBA; alpha is the fog's strength
    glm::vec4 directional_light_color{0.0f};  // linear RGBA
    float directional_light_exponent = 8.0f;
    FogFalloff falloff;
};

// The fog factor (0 clear, 1 fully fogged) at `distance` metres.
float fog_amount(const FogFalloff& falloff, float distance);

// A cubemap drawn behind everything a camera sees. The image is either a cube already or a 2D
// strip of six square faces stacked top to bottom (+X, -X, +Y, -Y, +Z, -Z).
struct Skybox {
    asset::Handle<asset::Image> image;
    float brightness = 1.0f;         // multiplies the sky's linear colour
    glm::quat rotation{1, 0, 0, 0};  // turns the sky about the camera
};

// The face size of a strip image of six stacked square faces, or the reason it is none.
Result<uint32_t> cube_face_size(uint32_t width, uint32_t height);

// Baked light of one mesh: the image holds light that its second texture coordinates, mapped into
// `uv_rect`, look up.
struct Lightmap {
    asset::Handle<asset::Image> image;
    glm::vec2 uv_min{0.0f};  // normalised corner of the mesh's rectangle in the image
    glm::vec2 uv_max{1.0f};
    bool bicubic = false;  // smoother sampling of low-resolution maps
};

// Ambient light stored per probe on a grid (a 3D RGBA16F image of width nx, height 2*ny and depth
// 3*nz: each probe keeps one linear colour per axis direction, +X/-X/+Y/-Y/+Z/-Z, as a
// "positive half / negative half" in y and an "X, Y, Z third" in z). Needs a LightProbe on the
// same entity: the probe's transform maps the unit cube around the origin onto the grid's box.
struct IrradianceVolume {
    asset::Handle<asset::Image> voxels;
    float intensity = 1.0f;
    bool affects_lightmapped_meshes = true;
};

// The box of an irradiance volume: the entity's transform, full weight inside; `falloff` fades the
// weight over that fraction of the box near its faces.
struct LightProbe {
    glm::vec3 falloff{0.0f};
};

}  // namespace engine::render
