/*
 * Follows the world's parent and child links, upwards one parent at a time and downwards with a
 * growing list or a stack instead of recursion. Those walks end only while the links form no
 * cycle.
 */
#include "engine/ecs/hierarchy.hpp"

#include <algorithm>

#include "engine/ecs/world.hpp"

namespace engine::ecs {

std::vector<Entity> roots(const World& world) {
    std::vector<Entity> out;
    const EntityAllocator& entities = world.entities();
    for (uint32_t index = 0; index < entities.index_bound(); ++index) {
        const Entity entity = entities.at(index);
        // at() gives none for a freed index, so holes are skipped.
        if (!entity.is_none() && !world.has<ChildOf>(entity)) {
            out.push_back(entity);
        }
    }
    return out;
}

std::vector<Entity> ancestors(const World& world, Entity entity) {
    std::vector<Entity> out;
    for (auto parent = world.parent(entity); parent; parent = world.parent(*parent)) {
        out.push_back(*parent);
    }
    return out;
}

std::vector<Entity> descendants_breadth_first(const World& world, Entity entity) {
    std::vector<Entity> out;
    const auto first = world.children(entity);
    out.assign(first.begin(), first.end());
    // The result doubles as the queue; an index stays valid when insert reallocates.
    for (size_t next = 0; next < out.size(); ++next) {
        const auto children = world.children(out[next]);
        out.insert(out.end(), children.begin(), children.end());
    }
    return out;
}

std::vector<Entity> descendants_depth_first(const World& world, Entity entity) {
    std::vector<Entity> out;
    std::vector<Entity> stack;
    const auto first = world.children(entity);
    // Reversed so the first child is popped first: children A, B are stacked B, A, and A's whole
    // subtree comes out before B.
    stack.assign(first.rbegin(), first.rend());
    while (!stack.empty()) {
        const Entity current = stack.back();
        stack.pop_back();
        out.push_back(current);
        const auto children = world.children(current);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return out;
}

bool is_descendant_of(const World& world, Entity entity, Entity ancestor) {
    // Starts at the parent, so an entity is not its own descendant.
    for (auto parent = world.parent(entity); parent; parent = world.parent(*parent)) {
        if (*parent == ancestor) {
            return true;
        }
    }
    return false;
}

}  // namespace engine::ecs
