/*
 * Builds entity trees for SceneRoot entities once their documents have settled. spawn_scenes
 * collects the roots that are due, finds document and scene index for each, and hands them to
 * spawn_gltf_scene. That walks the node hierarchy, noting in a SpawnState which entity each node
 * became, and resolves skins only after the last root node, because a joint may lie anywhere in
 * the scene. SceneInstanceReady is triggered last, when the tree is complete.
 */
#include "engine/scene/scene_spawner.hpp"

#include <unordered_map>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/scene/components.hpp"

namespace engine::scene {

namespace {

using ecs::Entity;
using ecs::World;

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("engine::scene"); }

// The global transform starts from the local one alone; combining it with the parent's is left to
// transform propagation.
Entity spawn_placed(World& world, Entity parent, const math::Transform& transform) {
    const Entity entity = world.spawn(transform, math::GlobalTransform::from(transform), math::Visibility::Inherited,
                                      math::InheritedVisibility{});
    world.add_child(parent, entity);
    return entity;
}

// Filled during the walk and read by attach_skins. Skinned primitives wait here because their
// joint nodes may be spawned after them.
struct SpawnState {
    std::unordered_map<size_t, Entity> node_entities;
    std::vector<std::pair<size_t, Entity>> skinned;  // skin index, primitive entity
};

// The caller must have checked that node.mesh is set. Mesh and material indices are used without a
// range check, so the document has to hold valid ones.
void spawn_primitives(World& world, const Gltf& gltf, const GltfNode& node, Entity node_entity, SpawnState& state) {
    const GltfMesh& mesh = gltf.meshes[*node.mesh];
    for (const GltfPrimitive& primitive : mesh.primitives) {
        const Entity entity = spawn_placed(world, node_entity, math::Transform{});
        world.insert(entity, Mesh3d{primitive.mesh});
        if (!primitive.material.is_none()) {
            world.insert(entity, MeshMaterial3d{primitive.material});
        }
        if (!mesh.extras.empty()) {
            world.insert(entity, GltfMeshExtras{mesh.extras});
        }
        if (primitive.material_index && !gltf.materials[*primitive.material_index].extras.empty()) {
            world.insert(entity, GltfMaterialExtras{gltf.materials[*primitive.material_index].extras});
        }
        // Noted for each primitive and not for the node, since the primitive entity is the one
        // that carries the mesh.
        if (node.skin) {
            state.skinned.emplace_back(*node.skin, entity);
        }
    }
}

// Spawns the subtree of `first` below `parent`, parents before children, children in file order.
void spawn_subtree(World& world, const Gltf& gltf, size_t first, Entity parent, SpawnState& state) {
    // An explicit stack instead of recursion, so a deep hierarchy does not use up the call stack.
    std::vector<std::pair<size_t, Entity>> pending{{first, parent}};
    while (!pending.empty()) {
        // Copied out of the stack, because pop_back destroys the element and a reference would
        // dangle.
        auto [index, above] = pending.back();
        pending.pop_back();
        const GltfNode& node = gltf.nodes[index];
        const Entity entity = spawn_placed(world, above, node.transform);
        state.node_entities[index] = entity;
        if (!node.name.empty()) {
            world.insert(entity, ecs::Name{node.name});
        }
        if (!node.extras.empty()) {
            world.insert(entity, GltfExtras{node.extras});
        }
        if (node.mesh) {
            spawn_primitives(world, gltf, node, entity, state);
        }
        // Pushed in reverse because the stack hands out the last entry first: children A, B go in
        // as B, A, and A's whole subtree is spawned before B.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
            pending.emplace_back(*child, entity);
        }
    }
}

// A skin is attached whole or not at all: one joint without an entity clears the list, and the
// primitive keeps its mesh but gets no SkinnedMesh.
void attach_skins(World& world, const Gltf& gltf, const SpawnState& state) {
    std::unordered_map<size_t, std::shared_ptr<const std::vector<glm::mat4>>> matrices;
    for (const auto& [skin_index, entity] : state.skinned) {
        const GltfSkin& skin = gltf.skins[skin_index];
        SkinnedMesh skinned;
        for (size_t joint : skin.joints) {
            auto found = state.node_entities.find(joint);
            if (found == state.node_entities.end()) {
                logger()->warn("skin '{}' has joint node {} outside the spawned scene; the mesh is not skinned",
                               skin.name, joint);
                skinned.joints.clear();
                break;
            }
            // Joints keep the order of the skin, since glTF pairs inverse bind matrices with
            // joints by position.
            skinned.joints.push_back(found->second);
        }
        if (skinned.joints.empty()) {
            continue;
        }
        // The first primitive of a skin copies the matrices and later ones share that copy, so
        // three primitives on skin 0 and one on skin 1 make two copies.
        auto& shared = matrices[skin_index];
        if (!shared) {
            shared = std::make_shared<const std::vector<glm::mat4>>(skin.inverse_bind_matrices);
        }
        skinned.inverse_bind_matrices = shared;
        world.insert(entity, std::move(skinned));
    }
}

}  // namespace

bool spawn_gltf_scene(World& world, Entity root, const Gltf& gltf, size_t scene) {
    if (scene >= gltf.scenes.size()) {
        logger()->warn("scene {} does not exist; the document has {} scenes", scene, gltf.scenes.size());
        return false;
    }
    // A root without placement would cut its scene off from transform and visibility propagation.
    if (!world.has<math::Transform>(root)) {
        world.insert(root, math::Transform{});
        world.insert(root, math::GlobalTransform{});
    }
    if (!world.has<math::Visibility>(root)) {
        world.insert(root, math::Visibility::Inherited);
        world.insert(root, math::InheritedVisibility{});
    }
    // A fresh state for each call, so two instances of one document bind their skins to their own
    // joint entities.
    SpawnState state;
    for (size_t node : gltf.scenes[scene].roots) {
        spawn_subtree(world, gltf, node, root, state);
    }
    attach_skins(world, gltf, state);
    world.trigger(SceneInstanceReady{root}, root);
    return true;
}

// Works in two passes: the query only collects, and spawning starts once it has ended, because
// inserting SceneSpawned changes what the query matches. The roots are copied so that they stay
// valid while the world changes.
void spawn_scenes(app::Sys& sys) {
    World& world = sys.world();
    const auto& documents = sys.res<asset::Assets<Gltf>>();
    const auto* labelled = sys.resource<asset::Assets<Scene>>();
    const auto& server = sys.res<asset::AssetServer>();
    std::vector<std::pair<Entity, SceneRoot>> due;
    for (auto [entity, root] : world.query<SceneRoot, ecs::Without<SceneSpawned>>()) {
        // A direct document handle wins; the label counts only when that handle is none.
        const bool by_label = root.gltf.is_none() && !root.labelled.is_none();
        const bool in_store = by_label ? labelled != nullptr && labelled->contains(root.labelled.id())
                                       : documents.contains(root.gltf.id());
        const asset::LoadState state = by_label ? server.load_state(root.labelled) : server.load_state(root.gltf);
        // A root with neither handle is due too, so it gets marked and is not looked at again. One
        // that is still loading waits for a later run.
        if (in_store || state == asset::LoadState::Failed || (root.gltf.is_none() && root.labelled.is_none())) {
            due.emplace_back(entity, root);
        }
    }
    for (const auto& [entity, root] : due) {
        // Marked before the attempt, so a failed load or a bad scene index is not tried again
        // every frame.
        world.insert(entity, SceneSpawned{});
        const Scene* scene = labelled != nullptr && root.gltf.is_none() ? labelled->get(root.labelled) : nullptr;
        // A labelled scene brings its own document and index. If it is not in the store, this
        // falls back to root.gltf, which is none in that case.
        const asset::Handle<Gltf>& document = scene != nullptr ? scene->gltf : root.gltf;
        if (const Gltf* gltf = documents.get(document)) {
            spawn_gltf_scene(world, entity, *gltf, scene != nullptr ? scene->index : root.scene);
        }
    }
}

}  // namespace engine::scene
