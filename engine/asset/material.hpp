#pragma once
// The physically based surface description shared by the renderer, the glTF loader and the game.

#include <string_view>

#include <glm/mat3x3.hpp>
#include <glm/vec4.hpp>

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine::asset {

enum class AlphaMode {
    Opaque,
    Mask,           // fragments with alpha below `alpha_cutoff` are discarded
    Blend,          // alpha blending over what is behind
    Premultiplied,  // colour already multiplied by alpha
    Add,            // colour added to what is behind
    Multiply,       // colour multiplies what is behind
};

struct StandardMaterial {
    static constexpr std::string_view type_name = "StandardMaterial";

    glm::vec4 base_color{1.0f};  // linear RGBA
    Handle<Image> base_color_texture;
    glm::vec4 emissive{0.0f, 0.0f, 0.0f, 1.0f};  // linear RGB, alpha unused
    Handle<Image> emissive_texture;
    float metallic = 0.0f;
    float perceptual_roughness = 0.5f;
    Handle<Image> metallic_roughness_texture;  // roughness in green, metallic in blue
    Handle<Image> normal_map_texture;
    float normal_map_scale = 1.0f;
    Handle<Image> occlusion_texture;  // occlusion in red
    float occlusion_strength = 1.0f;
    AlphaMode alpha_mode = AlphaMode::Opaque;
    float alpha_cutoff = 0.5f;  // used by AlphaMode::Mask only
    bool unlit = false;
    bool double_sided = false;  // lit from both sides
    bool cull_back_faces = true;
    glm::mat3 uv_transform{1.0f};    // affine 2D transform applied to every texture coordinate
    bool fog_enabled = true;         // distance fog of the camera applies
    float reflectance = 0.5f;        // 0..1: specular strength of non-metals (0.5 is 4%)
    float lightmap_exposure = 1.0f;  // multiplies light read from a Lightmap
};

}  // namespace engine::asset
