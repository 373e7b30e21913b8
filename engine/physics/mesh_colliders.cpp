/*
 * Turns drawn meshes into triangle-mesh colliders, one hierarchy at a time.
 * build_hierarchy_colliders finds the marked roots, and build_colliders visits each root's
 * entities and queues a Collider for those whose mesh is available. A root keeps its marker, and
 * is visited again on the next run, until nothing below it is waiting. Trees are shared through a
 * cache in PhysicsWorld, and failures are remembered in a set local to the system.
 */
#include "engine/physics/mesh_colliders.hpp"

#include <unordered_set>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/scene/components.hpp"

namespace engine::physics {
namespace {

using ecs::Entity;
using ecs::World;

// The tree of the mesh asset `id`, shared with every collider already built from it.
Result<std::shared_ptr<const TriangleMeshData>> shared_triangles(PhysicsWorld& physics, asset::AssetId id,
                                                                 const asset::Mesh& mesh) {
    // The cache holds weak pointers, so it does not keep a tree alive by itself. Once the last
    // owner lets go, lock() returns null and the tree is built again.
    std::weak_ptr<const TriangleMeshData>& cached = physics.mesh_trees()[id];
    if (auto tree = cached.lock()) return tree;
    auto built = triangles_of(mesh);
    // A failure is not cached: another entity with the same mesh tries again and gets its own
    // warning.
    if (built) cached = built.value();
    return built;
}

// Mesh entities of one hierarchy whose collider could not be built: logged once, then skipped.
using Refused = std::unordered_set<Entity>;

// Gives the meshes below `root` their colliders; true once every mesh is done.
bool build_colliders(World& world, ecs::Commands& commands, Entity root, Refused& refused) {
    const auto& meshes = world.res<asset::Assets<asset::Mesh>>();
    PhysicsWorld& physics = world.res_mut<PhysicsWorld>();
    std::vector<Entity> entities = ecs::descendants_depth_first(world, root);
    // The root may draw a mesh too, so it is examined along with its descendants.
    entities.insert(entities.begin(), root);
    bool found = false, waiting = false;
    for (Entity entity : entities) {
        const auto* drawn = world.get<scene::Mesh3d>(entity);
        if (!drawn) continue;
        // Set before the skip below, so meshes that already have a collider or were refused still
        // count. Otherwise a hierarchy with nothing left to build would never finish.
        found = true;
        if (world.has<Collider>(entity) || refused.contains(entity)) continue;
        const asset::Mesh* mesh = meshes.get(drawn->mesh);
        // An unloaded mesh holds back only the marker's removal; the loop goes on and gives loaded
        // meshes their colliders in this run.
        if (!mesh) {
            waiting = true;
            continue;
        }
        auto triangles = shared_triangles(physics, drawn->mesh.id(), *mesh);
        if (triangles) {
            commands.insert(entity, Collider{TriangleMesh{triangles.value()}});
            continue;
        }
        refused.insert(entity);
        log::get("engine::physics")->warn("mesh of entity {} gives no collider: {}", entity, triangles.error());
    }
    // With no mesh found the answer is false, so a root whose children have yet to appear keeps
    // waiting.
    return found && !waiting;
}

}  // namespace

Result<std::shared_ptr<const TriangleMeshData>> triangles_of(const asset::Mesh& mesh) {
    if (mesh.topology != asset::PrimitiveTopology::TriangleList) return Error{"the mesh is not a triangle list"};
    // A mesh without indices uses its vertices in order: 6 vertices give indices 0 to 5, two
    // triangles.
    std::vector<std::uint32_t> indices(mesh.index_count() > 0 ? mesh.index_count() : mesh.vertex_count());
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = mesh.index_count() > 0 ? mesh.index(i) : static_cast<std::uint32_t>(i);
    return TriangleMeshData::build(mesh.positions, std::move(indices));
}

void build_hierarchy_colliders(Sys& sys) {
    World& world = sys.world();
    std::vector<Entity> roots;
    for (auto [root] : world.query<ecs::With<ColliderConstructorHierarchy>>()) roots.push_back(root);
    // build_colliders takes the mesh assets as given, so their presence is checked here first.
    if (roots.empty() || !world.has_resource<asset::Assets<asset::Mesh>>()) return;
    Refused& refused = sys.local<Refused>();
    for (Entity root : roots)
        if (build_colliders(world, sys.commands(), root, refused))
            sys.commands().remove<ColliderConstructorHierarchy>(root);
}

}  // namespace engine::physics
