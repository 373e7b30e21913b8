/*
 * Keeps skinned meshes from showing inside out when their skeleton mirrors them. Each pass
 * compares the orientation given by an entity's first joint with that of its own transform, and
 * when the two disagree the entity's mesh is exchanged for a copy with reversed triangles. The
 * Winding component remembers the original mesh, the copy and which of them is shown, so the
 * exchange can be undone and the copy is built once per entity. The pass has to run after
 * transform propagation, since it reads global transforms.
 */
#include "src/world/mirrored_skins.hpp"

#include <glm/mat4x4.hpp>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/scene/components.hpp"
#include "src/core/scene.hpp"

namespace brickfire::mirrored_skins {

namespace {

using engine::asset::Mesh;
using engine::ecs::Entity;

// Swaps the second and third index of each triangle: 0,1,2 becomes 0,2,1, the same triangle seen
// from the other side. The loop condition leaves an incomplete last group alone, so of seven
// indices the last is not touched, and an empty list is fine.
template <typename Index>
void swap_triangle_ends(std::vector<Index>& indices) {
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        std::swap(indices[i + 1], indices[i + 2]);
    }
}

// Whether the skin's first joint disagrees in orientation with the entity; none while the joint
// placement or the bind matrices are not there yet.
std::optional<bool> is_mirrored(const engine::ecs::World& world, const engine::scene::SkinnedMesh& skin,
                                const engine::math::GlobalTransform& own) {
    if (skin.joints.empty() || !skin.inverse_bind_matrices || skin.inverse_bind_matrices->empty()) {
        return std::nullopt;
    }
    const auto* joint = world.get<engine::math::GlobalTransform>(skin.joints.front());
    if (joint == nullptr) {
        return std::nullopt;
    }
    // The first joint stands for the whole skin. Its matrix times its inverse bind matrix is the
    // transform that joint gives to the vertices.
    const glm::mat4 skinning = joint->matrix * skin.inverse_bind_matrices->front();
    // A negative determinant means a mirroring transform. A joint scaled by (-1, 1, 1) under an
    // unmirrored entity gives true; if both are mirrored the signs agree and the result is false.
    return (glm::determinant(skinning) < 0.0f) != (glm::determinant(own.matrix) < 0.0f);
}

// The flipped copy of the winding's source mesh, made on first need; none while it cannot be.
std::optional<engine::asset::Handle<Mesh>> flipped_copy(engine::asset::Assets<Mesh>& meshes, Winding& winding) {
    if (!winding.flipped_mesh) {
        const Mesh* source = meshes.get(winding.source_mesh);
        // The copy needs the vertex and index data in main memory, so a mesh without main-world
        // usage cannot be flipped. Nothing is stored in that case, and the next pass tries again.
        if (source == nullptr || !source->usage.main_world) {
            return std::nullopt;
        }
        winding.flipped_mesh = meshes.add(flip_winding(*source));
    }
    return winding.flipped_mesh;
}

}  // namespace

Mesh flip_winding(const Mesh& mesh) {
    Mesh copy = mesh;
    // Indices are either 16 or 32 bits wide, and the swap is the same for both; with neither
    // present the copy is returned unchanged.
    if (auto* narrow = std::get_if<std::vector<uint16_t>>(&copy.indices)) {
        swap_triangle_ends(*narrow);
    } else if (auto* wide = std::get_if<std::vector<uint32_t>>(&copy.indices)) {
        swap_triangle_ends(*wide);
    }
    return copy;
}

void fix_mirrored_skins(engine::Sys& sys) {
    engine::ecs::World& world = sys.world();
    auto* meshes = world.resource_mut<engine::asset::Assets<Mesh>>();
    for (auto [entity, skin, mesh, own, winding] :
         sys.query<engine::scene::SkinnedMesh, engine::scene::Mesh3d, engine::math::GlobalTransform,
                   engine::ecs::Opt<Winding>>()) {
        const std::optional<bool> mirrored = is_mirrored(world, skin, own);
        if (!mirrored) {
            continue;
        }
        // A skin gets the component only once it is found mirrored, so ordinary skins carry none.
        // It starts as not flipped, and a later pass that finds it does the exchange.
        if (winding == nullptr) {
            if (*mirrored) {
                sys.commands().insert(entity, Winding{mesh.mesh, std::nullopt, false});
            }
            continue;
        }
        // The right mesh is already shown. Leaving here means the components are written only when
        // the state changes.
        if (winding->flipped == *mirrored) {
            continue;
        }
        Winding& state = *world.get_mut<Winding>(entity);
        // Going back to unmirrored needs no lookup, because the original handle was kept.
        std::optional<engine::asset::Handle<Mesh>> shown = state.source_mesh;
        if (*mirrored) {
            shown = meshes ? flipped_copy(*meshes, state) : std::nullopt;
            if (!shown) {
                continue;
            }
        }
        // Recorded only now that a mesh to show is certain; setting it earlier would make the next
        // pass believe the exchange was done.
        state.flipped = *mirrored;
        engine::log::get("brickfire::mirrored_skins")->debug("mirrored skin {}: {}", entity, *mirrored);
        world.get_mut<engine::scene::Mesh3d>(entity)->mesh = *shown;
    }
}

void add_mirrored_skin_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::PostUpdate>(
        world, BKFR_SYSTEM(fix_mirrored_skins).after(engine::math::TransformSystems{}));
}

}  // namespace brickfire::mirrored_skins
