#pragma once
// Extraction: the frame's cameras, drawn entities, lights and joint matrices copied out of the
// world into plain data, culled per view. Pure CPU work; the GPU side only reads the result.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/world.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw_components.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/post_view.hpp"

namespace engine::render {

// At most this many lights light one view; further ones (in extraction order) are dropped.
inline constexpr uint32_t max_view_lights = 16;
// At most this many of a view's lights cast shadows (the first shadowed ones in its list).
inline constexpr uint32_t max_shadow_maps = 4;

struct DrawItem {
    ecs::Entity entity;
    asset::AssetId mesh = 0;
    asset::AssetId material = 0;  // standard material; 0 for a custom one
    int32_t custom = -1;          // index into ExtractedFrame::custom_materials, or -1
    glm::mat4 model{1.0f};
    asset::Aabb bounds;    // world box
    bool cullable = true;  // skinned meshes move with their joints: never culled
    uint64_t layers = 1;
    uint32_t joint_offset = 0;  // into ExtractedFrame::joints
    uint32_t joint_count = 0;   // 0: not skinned
    bool mirrored = false;      // negative determinant: winding flips
    asset::AlphaMode alpha_mode = asset::AlphaMode::Opaque;
    asset::AssetId lightmap = 0;                      // lightmap image; 0: none
    glm::vec4 lightmap_rect{0.0f, 0.0f, 1.0f, 1.0f};  // xy min, zw max corner in the lightmap
    bool lightmap_bicubic = false;
};

struct ExtractedLight {
    enum class Kind : uint8_t { Directional, Point, Spot } kind = Kind::Point;
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
    glm::vec3 color{0.0f};  // linear RGB times lux (directional) or candela (point, spot)
    float range = 0.0f;
    float radius = 0.0f;
    float cos_inner = 1.0f;
    float cos_outer = 0.0f;
    uint64_t layers = 1;
    bool shadows = false;
    float shadow_depth_bias = 0.0f;
    float shadow_normal_bias = 0.0f;
    bool affects_lightmapped_meshes = true;
};

// The cubemap a view draws behind everything.
struct ExtractedSky {
    asset::AssetId image = 0;
    float brightness = 1.0f;
    glm::mat4 rotation{1.0f};  // the skybox's rotation
};

// The irradiance volume of the frame: the first one with a light-probe box.
struct ExtractedVolume {
    asset::AssetId image = 0;
    glm::mat4 from_world{1.0f};  // world to the box's unit cube (-0.5..0.5)
    glm::vec3 falloff{0.0f};
    float intensity = 1.0f;
    bool affects_lightmapped_meshes = true;
    uint64_t layers = 1;
};

// One shadow map of a view: which light, and the light's view-projection it was drawn with.
struct ShadowView {
    uint32_t light = 0;  // index into ExtractedFrame::lights
    glm::mat4 view_projection{1.0f};
};

struct ExtractedView {
    ecs::Entity camera;
    int64_t order = 0;
    RenderTarget target;
    glm::uvec2 target_size{0};
    Viewport viewport;               // clamped to the target
    std::optional<glm::vec4> clear;  // none: keep what is there
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 view_projection{1.0f};
    glm::vec3 position{0.0f};
    float exposure = 1.0f;
    bool tonemap = true;
    uint32_t samples = 1;
    uint64_t layers = 1;                // what the camera sees
    std::vector<uint32_t> opaque;       // draw indices, grouped by material
    std::vector<uint32_t> transparent;  // draw indices, back to front
    std::vector<uint32_t> lights;       // light indices
    std::vector<ShadowView> shadows;    // at most max_shadow_maps
    std::optional<DistanceFog> fog;
    std::optional<ExtractedSky> sky;
    PostView post;
};

struct ExtractedFrame {
    std::vector<ExtractedView> views;  // in camera order
    std::vector<DrawItem> draws;
    std::vector<CustomMaterial3d> custom_materials;
    std::vector<ExtractedLight> lights;
    std::vector<glm::mat4> joints;
    std::vector<uint32_t> shadow_casters;  // opaque and masked draws, whatever the views see
    glm::vec3 ambient{0.0f};               // linear RGB times cd/m^2
    bool ambient_affects_lightmapped_meshes = true;
    std::optional<ExtractedVolume> volume;
};

// Builds the frame from the world. `window_size` is the size of the window (or headless) target,
// zero when there is none (window cameras are then skipped). Writes each camera's aspect ratio
// and every drawn entity's ViewVisibility (changed only when it flips).
void extract_frame(ecs::World& world, glm::uvec2 window_size, ExtractedFrame& frame);

}  // namespace engine::render
