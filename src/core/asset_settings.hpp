#pragma once
// The loader settings shared by every load that must not take the engine's defaults: the
// collision meshes of a map and the pictures sampled without smoothing. Both are stateless
// per-load settings functions, passed with the load request.

#include "engine/asset/image.hpp"
#include "engine/scene/gltf.hpp"

namespace brickfire::asset_settings {

// glTF loads whose meshes become colliders: the meshes keep their CPU vertex and index data in
// the main world after the renderer has taken them; everything else stays the default.
void collision_mesh_settings(engine::scene::GltfLoaderSettings& settings);

// Pictures drawn with hard pixel edges: an explicit sampler (no label, clamp to edge on u, v and
// w, nearest filtering, level of detail 0..32, anisotropy 1, no comparison, no border colour)
// replaces the default one; everything else stays the default.
void unsmoothed_image_settings(engine::asset::ImageLoaderSettings& settings);

}  // namespace brickfire::asset_settings
