#pragma once
// Skinned meshes whose skeleton is mirrored against their own placement are drawn inside out;
// this module swaps in a copy of the mesh with reversed triangle winding while that holds.

#include <optional>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/mesh.hpp"

namespace brickfire::mirrored_skins {

// On a skinned mesh entity found mirrored at least once.
struct Winding {
    engine::asset::Handle<engine::asset::Mesh> source_mesh;  // the mesh it had when first found mirrored
    std::optional<engine::asset::Handle<engine::asset::Mesh>> flipped_mesh;  // made on first need, then reused
    bool flipped = false;                                                    // whether the entity shows flipped_mesh
};

// An exact copy of `mesh` in which every complete triangle (a, b, c) becomes (a, c, b).
engine::asset::Mesh flip_winding(const engine::asset::Mesh& mesh);

// Checks every skinned mesh and shows the flipped copy exactly while it is mirrored.
void fix_mirrored_skins(engine::Sys& sys);

// Adds fix_mirrored_skins to the scene PostUpdate schedule being built.
void add_mirrored_skin_systems(engine::ecs::World& world);

}  // namespace brickfire::mirrored_skins
