/*
 * Teaches the asset server to load gltf and glb files and to resolve a "Scene" label with an index
 * into a Scene asset.
 */
#include "engine/scene/gltf_loader.hpp"

#include <fmt/format.h>

namespace engine::scene {

void register_gltf_loader(asset::AssetServer& server) {
    server.register_loader<Gltf, GltfLoaderSettings>({"gltf", "glb"}, &load_gltf);
    server.register_label<Gltf, Scene>(
        "Scene", [](const Gltf& gltf, const asset::Handle<Gltf>& handle, size_t index) -> Result<Scene> {
            if (index >= gltf.scenes.size()) {
                return Error{fmt::format("no scene {}; the document has {}", index, gltf.scenes.size())};
            }
            // The Scene refers back to its document by handle, so no nodes are copied.
            return Scene{handle, index};
        });
}

}  // namespace engine::scene
