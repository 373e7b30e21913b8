#pragma once
// Parent/child links and names. The world keeps `ChildOf` and `Children` consistent: change
// them only through World::add_child / remove_parent / despawn (inserting or removing `ChildOf`
// goes through those too).

#include <string>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine::ecs {

class World;

// The parent of an entity.
struct ChildOf {
    Entity parent;
};

// The children of an entity, in the order they were added. Never empty: the component goes
// with the last child.
struct Children {
    std::vector<Entity> entities;
};

// A readable name, e.g. a scene node's name.
struct Name {
    std::string value;
};

// Alive entities without a parent, in index order.
std::vector<Entity> roots(const World& world);
// Parent, grandparent, ... up to the root; empty for a root.
std::vector<Entity> ancestors(const World& world, Entity entity);
// All descendants level by level, each level in child order; `entity` itself excluded.
std::vector<Entity> descendants_breadth_first(const World& world, Entity entity);
// All descendants depth first, a parent before its children, children in order.
std::vector<Entity> descendants_depth_first(const World& world, Entity entity);
// True when `ancestor` is a parent, grandparent, ... of `entity`.
bool is_descendant_of(const World& world, Entity entity, Entity ancestor);

}  // namespace engine::ecs
