#pragma once
// Loading .gltf (with .bin buffers and PNG pictures) and .glb files.

#include <filesystem>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/base/result.hpp"
#include "engine/scene/gltf.hpp"

namespace engine::scene {

// Reads the glTF file at `file`. Meshes, materials and pictures become sub-assets of `context`.
// A missing or broken file, buffer or node tree fails the load with the reason; a primitive that
// cannot be read and a missing or undecodable picture are logged and left out. Files are read
// only from under the context's asset root, when it has one.
Result<Gltf> load_gltf(const std::filesystem::path& file, const GltfLoaderSettings& settings,
                       asset::LoadContext& context);

// Makes ".gltf" and ".glb" files load as Gltf, with the labelled sub-assets "Mesh{m}/Primitive{p}"
// (file indices), "Material{i}", "Image{i}" and "Scene{i}" (a Scene).
void register_gltf_loader(asset::AssetServer& server);

}  // namespace engine::scene
