#pragma once
// Clips from the animations of glTF documents, directly or loaded in the background by index
// ("animation i of file P").

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/clip.hpp"
#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/ecs/world.hpp"
#include "engine/scene/gltf.hpp"

namespace engine::anim {

// Each node's path: the names from its scene root node down to it, joined by "/".
std::vector<std::string> gltf_node_paths(const scene::Gltf& gltf);

// Animation `index` of `gltf` as a clip: one target per animated node. Morph-weight channels
// and channels whose keys are not finite and ascending are left out (logged). None when the
// document has no such animation.
std::optional<AnimationClip> clip_from_gltf(const scene::Gltf& gltf, size_t index);

// Clips waiting for their glTF document.
struct PendingGltfClips {
    struct Request {
        asset::Handle<scene::Gltf> gltf;
        size_t index = 0;
        asset::AssetId clip = 0;
        std::weak_ptr<const asset::StrongRef> wanted;  // expires when every clip handle is gone
        std::string path;
    };
    std::vector<Request> requests;
};

// A handle to animation `index` of the glTF file at `path` (relative to the asset root). The
// clip reaches Assets<AnimationClip> once the file has loaded; a file that fails to load or has
// no such animation leaves the handle without a value (logged). Needs the glTF loader and the
// Assets<scene::Gltf> store.
asset::Handle<AnimationClip> load_gltf_clip(ecs::World& world, std::string_view path, size_t index);

// Turns the requested animations of loaded documents into clips. Runs in PreUpdate.
void build_gltf_clips(app::Sys& sys);

}  // namespace engine::anim
