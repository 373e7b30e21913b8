#include "engine/math/propagate.hpp"

#include <utility>
#include <vector>

#include "engine/math/visibility.hpp"

namespace engine::math {

namespace {

using ecs::ChildOf;
using ecs::Entity;
using ecs::Without;
using ecs::World;

// Marks an entity that propagation last placed under a parent, so a tree that lost its parent
// (remove_parent, or the parent despawned alone) is placed again even though nothing else changed.
struct PlacedAsChild {};

// Parentless entities with `Own`, then those with only `Result`, in storage order.
template <typename Own, typename Result>
std::vector<Entity> tree_roots(World& world) {
    std::vector<Entity> roots;
    for (auto [entity] : world.query<ecs::With<Own>, Without<ChildOf>>()) {
        roots.push_back(entity);
    }
    for (auto [entity] : world.query<ecs::With<Result>, Without<ChildOf>, Without<Own>>()) {
        roots.push_back(entity);
    }
    return roots;
}

// Visits every entity of the trees below `roots`, parents before children, without recursion (a
// scene can nest deeper than the stack allows). `visit(entity, parent_state, is_child)` returns
// the state handed to the entity's children.
template <typename State, typename Visit>
void walk_trees(World& world, const std::vector<Entity>& roots, State root_state, Visit visit) {
    struct Pending {
        Entity entity;
        State parent_state;
        bool is_child;
    };
    std::vector<Pending> pending;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
        pending.push_back(Pending{*it, root_state, false});
    }
    while (!pending.empty()) {
        const Pending next = std::move(pending.back());
        pending.pop_back();
        State state = visit(next.entity, next.parent_state, next.is_child);
        const auto children = world.children(next.entity);
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            pending.push_back(Pending{*child, state, true});
        }
    }
}

struct Placement {
    glm::mat4 parent_matrix{1.0f};
    bool parent_moved = false;
};

// Keeps the PlacedAsChild marker in step; true when the entity's parent link differs from the
// one it was last placed under.
bool update_parent_mark(World& world, Entity entity, bool is_child) {
    const bool marked = world.has<PlacedAsChild>(entity);
    if (is_child && !marked) {
        world.insert(entity, PlacedAsChild{});
        return true;
    }
    if (!is_child && marked) {
        world.remove<PlacedAsChild>(entity);
        return true;
    }
    return is_child && world.is_changed<ChildOf>(entity);
}

glm::mat4 local_matrix(const World& world, Entity entity) {
    const Transform* local = world.get<Transform>(entity);
    return local ? local->compute_matrix() : glm::mat4(1.0f);
}

}  // namespace

void propagate_transforms(Sys& sys) {
    World& world = sys.world();
    const std::vector<Entity> roots = tree_roots<Transform, GlobalTransform>(world);
    walk_trees(world, roots, Placement{}, [&](Entity entity, const Placement& parent, bool is_child) {
        const bool relinked = update_parent_mark(world, entity, is_child);
        const bool moved = parent.parent_moved || relinked || world.is_changed<Transform>(entity) ||
                           world.is_added<GlobalTransform>(entity);
        const GlobalTransform* current = world.get<GlobalTransform>(entity);
        if (!moved && current) {
            return Placement{current->matrix, false};
        }
        // Entities without GlobalTransform still pass their placement on to their children.
        const glm::mat4 matrix = parent.parent_matrix * local_matrix(world, entity);
        if (moved && current) {
            world.get_mut<GlobalTransform>(entity)->matrix = matrix;
        }
        return Placement{matrix, moved};
    });
}

void propagate_visibility(Sys& sys) {
    World& world = sys.world();
    const std::vector<Entity> roots = tree_roots<Visibility, InheritedVisibility>(world);
    walk_trees(world, roots, true, [&](Entity entity, bool parent_visible, bool) {
        const Visibility* own = world.get<Visibility>(entity);
        const Visibility wanted = own ? *own : Visibility::Inherited;
        const bool visible = wanted == Visibility::Inherited ? parent_visible : wanted == Visibility::Visible;
        // Written only on a change, so readers can rely on Changed<InheritedVisibility>.
        const InheritedVisibility* result = world.get<InheritedVisibility>(entity);
        if (result && result->visible != visible) {
            world.get_mut<InheritedVisibility>(entity)->visible = visible;
        }
        return visible;
    });
}

GlobalTransform compute_global_transform(const World& world, Entity entity) {
    if (!world.alive(entity)) {
        return GlobalTransform{};
    }
    const std::vector<Entity> chain = ecs::ancestors(world, entity);
    glm::mat4 matrix(1.0f);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        matrix = matrix * local_matrix(world, *it);
    }
    return GlobalTransform{matrix * local_matrix(world, entity)};
}

}  // namespace engine::math
