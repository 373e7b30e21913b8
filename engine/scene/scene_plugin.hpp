#pragma once
// The scene module in the app: glTF files load as Gltf documents and SceneRoot entities get
// their scenes spawned.

#include "engine/app/app.hpp"

namespace engine::scene {

// Registers the Gltf store and loader and adds spawn_scenes to PostUpdate, before transform
// propagation, so a scene spawned this frame is placed this frame. Needs the asset plugin.
void scene_plugin(app::App& app);

}  // namespace engine::scene
