/*
 * Creates and destroys entities and keeps the links between them matched at both ends: ChildOf on
 * a child with Children on its parent, Observer on an observer with ObservedBy on its target.
 * Despawning undoes both kinds of link before it empties the storages and releases the entity.
 * Triggering an event gathers the matching callbacks from the Observer storage, then runs them one
 * by one, so they are free to change the world.
 */
#include "engine/ecs/world.hpp"

#include <algorithm>
#include <exception>

#include "engine/base/log.hpp"

namespace engine::ecs {

namespace {
auto logger() { return log::get("engine::ecs"); }
}  // namespace

World::World() = default;

World::~World() = default;

Entity World::spawn_empty() { return entities_.allocate(); }

bool World::despawn(Entity entity) {
    if (!alive(entity)) {
        return false;
    }
    // Taken out rather than read: each observer's own despawn then finds no ObservedBy on this
    // entity, and the list being walked here stays unchanged.
    if (auto watched = storage<ObservedBy>() ? storage<ObservedBy>()->take(entity) : std::nullopt) {
        for (Entity observer : watched->observers) {
            despawn(observer);
        }
    }
    // The reverse case: this entity is itself an observer, so its target must stop listing it.
    if (const Observer* observer = get<Observer>(entity); observer && !observer->target.is_none()) {
        if (ObservedBy* watched = get_mut<ObservedBy>(observer->target)) {
            std::erase(watched->observers, entity);
        }
    }
    detach_from_parent(entity);
    // The children's links are removed directly, since their parent's list has already been taken
    // out and needs no upkeep.
    if (auto children = storage<Children>() ? storage<Children>()->take(entity) : std::nullopt) {
        for (Entity child : children->entities) {
            storage<ChildOf>()->remove(child);
        }
    }
    for (StorageBase* storage : storage_list_) {
        storage->remove(entity);
    }
    // Freed only after the storages are emptied, because slot_of_alive looks entities up by index
    // alone.
    entities_.free(entity);
    return true;
}

bool World::despawn_recursive(Entity entity) {
    if (!alive(entity)) {
        return false;
    }
    // Breadth first, then walked backwards: A with children B and C, and D under B, gives A B C D
    // and despawns D, C, B, A. An entry already gone, such as an observer of an earlier one, just
    // makes despawn return false.
    std::vector<Entity> subtree = descendants_breadth_first(*this, entity);
    subtree.insert(subtree.begin(), entity);
    // Leaves first, so every despawn finds its parent still alive and its children gone.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        despawn(*it);
    }
    return true;
}

bool World::add_child(Entity parent, Entity child) {
    if (!alive(parent) || !alive(child)) {
        warn_dead("add_child", alive(parent) ? child : parent);
        return false;
    }
    if (parent == child || is_descendant_of(*this, parent, child)) {
        logger()->error("add_child refused: {} under {} would make a cycle", child, parent);
        return false;
    }
    // Adding to the same parent again changes nothing, so the child keeps its place among its
    // siblings and no tick moves.
    if (const ChildOf* current = get<ChildOf>(child); current && current->parent == parent) {
        return true;
    }
    detach_from_parent(child);
    // Written straight to the storage, since World::insert of a ChildOf calls add_child and would
    // recurse.
    assure_storage<ChildOf>().insert(child, ChildOf{parent}, change_tick_);
    if (Children* children = get_mut<Children>(parent)) {
        children->entities.push_back(child);
    } else {
        assure_storage<Children>().insert(parent, Children{{child}}, change_tick_);
    }
    return true;
}

bool World::remove_parent(Entity child) {
    if (!has<ChildOf>(child)) {
        return false;
    }
    detach_from_parent(child);
    return true;
}

// Takes the child's link out first, then uses it to find the parent's list. A Children component
// left empty is removed, so after a detach a parent without children has none. Does nothing for a
// root.
void World::detach_from_parent(Entity child) {
    auto link = storage<ChildOf>() ? storage<ChildOf>()->take(child) : std::nullopt;
    if (!link) {
        return;
    }
    Children* siblings = get_mut<Children>(link->parent);
    if (!siblings) {
        return;
    }
    std::erase(siblings->entities, child);
    if (siblings->entities.empty()) {
        storage<Children>()->remove(link->parent);
    }
}

std::optional<Entity> World::parent(Entity entity) const {
    const ChildOf* link = get<ChildOf>(entity);
    return link ? std::optional<Entity>(link->parent) : std::nullopt;
}

// A view into the stored list, not a copy: adding or removing children of `entity` may invalidate
// it.
std::span<const Entity> World::children(Entity entity) const {
    const Children* children = get<Children>(entity);
    return children ? std::span<const Entity>(children->entities) : std::span<const Entity>();
}

void World::update_messages() {
    // The list holds registered queues only, while messages_ has null entries at the ids of other
    // types.
    for (MessageQueueBase* queue : message_list_) {
        queue->swap_buffers();
    }
}

// The target is checked before anything is spawned, so a refusal leaves no stray observer entity.
// A targeted observer is also recorded in the target's ObservedBy, through which despawn finds it.
Entity World::add_observer(TypeId event, std::string_view event_name, Entity target,
                           std::function<void(World&, const void*, Entity)> run) {
    if (!target.is_none() && !alive(target)) {
        warn_dead("observe", target);
        return Entity::none();
    }
    const Entity observer = spawn(Observer{event, event_name, target, std::move(run)});
    if (target.is_none()) {
        return observer;
    }
    if (ObservedBy* watched = get_mut<ObservedBy>(target)) {
        watched->observers.push_back(observer);
    } else {
        insert(target, ObservedBy{{observer}});
    }
    return observer;
}

void World::run_observers(TypeId event, const void* payload, Entity target) {
    const SparseSet<Observer>* observers = storage<Observer>();
    if (!observers) {
        return;
    }
    // Copy the matching callbacks first: an observer may spawn or despawn observers.
    struct Matching {
        Entity entity;
        std::string_view event_name;
        std::function<void(World&, const void*, Entity)> run;
    };
    std::vector<Matching> matching;
    // Slots keep insertion order even after compaction, which is what makes observers run in
    // registration order.
    for (uint32_t slot = 0; slot < observers->dense().size(); ++slot) {
        if (observers->dense()[slot].is_none()) {
            continue;
        }
        const Observer& observer = observers->value(slot);
        // With no target given, only global observers match, as a targeted one never has a none
        // target.
        if (observer.event == event && (observer.target.is_none() || observer.target == target)) {
            matching.push_back({observers->dense()[slot], observer.event_name, observer.run});
        }
    }
    // The set is fixed by now: an observer despawned by an earlier callback still runs from its
    // copy, and one spawned meanwhile is not part of this run.
    for (const Matching& observer : matching) {
        try {
            observer.run(*this, payload, target);
        } catch (const std::exception& error) {
            logger()->warn("observer {} of {} failed: {}", observer.entity, observer.event_name, error.what());
        } catch (...) {
            logger()->warn("observer {} of {} failed: unknown error", observer.entity, observer.event_name);
        }
    }
}

void World::warn_dead(std::string_view operation, Entity entity) const {
    logger()->warn("{} skipped: entity {} does not exist", operation, entity);
}

void World::warn_unregistered_message(std::string_view type) const {
    logger()->warn("message {} dropped: the type is not registered (add_message)", type);
}

}  // namespace engine::ecs
