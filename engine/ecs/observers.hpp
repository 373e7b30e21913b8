#pragma once
// Observers: callbacks run at once when an event is triggered. Each observer is an entity
// holding an `Observer`; despawning that entity removes the observer. An observer on one entity
// goes when that entity is despawned.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/type_id.hpp"

namespace engine::ecs {

class World;

// The callback of an observer entity. `target` is none for a global observer.
struct Observer {
    TypeId event = 0;
    std::string_view event_name;  // for the log when the callback fails
    Entity target;
    std::function<void(World&, const void* event, Entity target)> run;
};

// The observers that watch this entity; the world despawns them with it.
struct ObservedBy {
    std::vector<Entity> observers;
};

// Signature of a typed observer callback: the world, the event, the entity it targets (or none).
template <typename E>
using ObserverFn = std::function<void(World&, const E&, Entity target)>;

}  // namespace engine::ecs
