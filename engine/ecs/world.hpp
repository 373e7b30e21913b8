#pragma once
// The world: entities, their components, resources, the hierarchy, messages and observers.
// Single-threaded: whoever holds the World& has it all to itself.

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/ecs/observers.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/resources.hpp"
#include "engine/ecs/storage.hpp"
#include "engine/ecs/type_id.hpp"

namespace engine::ecs {

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities ----
    template <typename... Cs>
    Entity spawn(Cs&&... components) {
        const Entity entity = spawn_empty();
        (insert(entity, std::forward<Cs>(components)), ...);
        return entity;
    }
    Entity spawn_empty();
    // Despawns one entity; its children become roots. False when it was not alive.
    bool despawn(Entity entity);
    // Despawns the entity and all its descendants. False when it was not alive.
    bool despawn_recursive(Entity entity);
    bool alive(Entity entity) const { return entities_.alive(entity); }
    uint32_t entity_count() const { return entities_.alive_count(); }
    const EntityAllocator& entities() const { return entities_; }

    // ---- components ----
    // Inserts or replaces. Null (and a warning) when the entity is not alive.
    template <typename C>
    std::decay_t<C>* insert(Entity entity, C&& component);
    // False when the entity had no such component.
    template <typename C>
    bool remove(Entity entity);
    // Reads without marking; null when absent.
    template <typename C>
    const C* get(Entity entity) const {
        const SparseSet<C>* set = storage<C>();
        const uint32_t slot = set ? set->slot_of(entity) : kNoSlot;
        return slot == kNoSlot ? nullptr : &set->value(slot);
    }
    // Writable access that marks the component changed; null when absent.
    template <typename C>
    C* get_mut(Entity entity) {
        SparseSet<C>* set = storage<C>();
        const uint32_t slot = set ? set->slot_of(entity) : kNoSlot;
        if (slot == kNoSlot) {
            return nullptr;
        }
        set->mark_changed(slot, change_tick_);
        return &set->value(slot);
    }
    template <typename C>
    bool has(Entity entity) const {
        const SparseSet<C>* set = storage<C>();
        return set && set->contains(entity);
    }
    template <typename C>
    void mark_changed(Entity entity) {
        get_mut<C>(entity);
    }
    // Added / changed since the running system's last run (see last_run()).
    template <typename C>
    bool is_added(Entity entity) const {
        return component_tick<C>(entity, &StorageBase::added) > last_run_;
    }
    template <typename C>
    bool is_changed(Entity entity) const {
        return component_tick<C>(entity, &StorageBase::changed) > last_run_;
    }
    // The tick of the last change to the entity's C (its insert counts); 0 when absent.
    template <typename C>
    Tick changed_at(Entity entity) const {
        return component_tick<C>(entity, &StorageBase::changed);
    }
    // How many entities have a C.
    template <typename C>
    size_t count() const {
        const SparseSet<C>* set = storage<C>();
        return set ? set->size() : 0;
    }

    // ---- queries (see query.hpp for the terms) ----
    template <typename... Terms>
    Query<Terms...> query() {
        return Query<Terms...>(
            typename Query<Terms...>::Storages(storage<typename detail::TermTraits<Terms>::Component>()...), &entities_,
            QueryTicks{last_run_, change_tick_});
    }

    // ---- resources ----
    // Inserts or replaces (a replacement counts as a change).
    template <typename R>
    R& insert_resource(R value);
    // Inserts `R{}` only when there is no R yet; returns the resource either way.
    template <typename R>
    R& init_resource() {
        if (R* existing = resource_slot_value<R>()) {
            return *existing;
        }
        return insert_resource(R{});
    }
    template <typename R>
    bool remove_resource();
    template <typename R>
    bool has_resource() const {
        return resource_slot<R>() != nullptr;
    }
    // Optional access: null when missing. `resource` does not mark; `resource_mut` does.
    template <typename R>
    const R* resource() const {
        auto* slot = static_cast<const ResourceValue<R>*>(resource_slot<R>());
        return slot ? &slot->value : nullptr;
    }
    template <typename R>
    R* resource_mut() {
        auto* slot = static_cast<ResourceValue<R>*>(resource_slot<R>());
        if (!slot) {
            return nullptr;
        }
        slot->ticks.changed = change_tick_;
        return &slot->value;
    }
    // Required access: throws MissingResource.
    template <typename R>
    const R& res() const {
        if (const R* value = resource<R>()) {
            return *value;
        }
        throw MissingResource(type_name<R>());
    }
    template <typename R>
    R& res_mut() {
        if (R* value = resource_mut<R>()) {
            return *value;
        }
        throw MissingResource(type_name<R>());
    }
    template <typename R>
    void mark_resource_changed() {
        resource_mut<R>();
    }
    // Added / changed since the running system's last run; false when missing.
    template <typename R>
    bool resource_added() const {
        const ResourceSlot* slot = resource_slot<R>();
        return slot && slot->ticks.added > last_run_;
    }
    template <typename R>
    bool resource_changed() const {
        const ResourceSlot* slot = resource_slot<R>();
        return slot && slot->ticks.changed > last_run_;
    }

    // ---- hierarchy ----
    // Appends `child` to `parent`'s children, leaving any earlier parent. Refused (logged) when
    // either is not alive or the link would make a cycle.
    bool add_child(Entity parent, Entity child);
    // The same link, named from the child's side.
    bool set_parent(Entity child, Entity parent) { return add_child(parent, child); }
    // Makes `child` a root. False when it had no parent.
    bool remove_parent(Entity child);
    std::optional<Entity> parent(Entity entity) const;
    // The children in order; empty when none.
    std::span<const Entity> children(Entity entity) const;

    // ---- messages ----
    // Registers the queue of M; a second registration keeps the first queue.
    template <typename M>
    void add_message();
    // Queues a message. An unregistered type is logged and dropped (false).
    template <typename M>
    bool write(M message);
    // The unread messages for `cursor`; empty when M is not registered.
    template <typename M>
    MessageReader<M> read(MessageCursor<M>& cursor) const {
        return MessageReader<M>(message_queue<M>(), cursor);
    }
    template <typename M>
    const MessageQueue<M>* message_queue() const {
        const TypeId id = type_id<M>();
        return id < messages_.size() ? static_cast<const MessageQueue<M>*>(messages_[id].get()) : nullptr;
    }
    // Swaps the buffers of every queue (once per frame).
    void update_messages();

    // ---- observers ----
    // A global observer of E; returns the observer's entity.
    template <typename E>
    Entity observe(ObserverFn<E> fn) {
        return add_observer(type_id<E>(), type_name<E>(), Entity::none(), erase_observer<E>(std::move(fn)));
    }
    // An observer of E triggered on `target` only; it goes when `target` is despawned. None (and
    // a warning) when `target` is not alive.
    template <typename E>
    Entity observe(Entity target, ObserverFn<E> fn) {
        return add_observer(type_id<E>(), type_name<E>(), target, erase_observer<E>(std::move(fn)));
    }
    // Runs now, in registration order, every global observer of E and, when `target` is given,
    // every observer of E on `target`. An observer that throws is logged, naming it, and the
    // others still run.
    template <typename E>
    void trigger(const E& event, Entity target = Entity::none()) {
        run_observers(type_id<E>(), &event, target);
    }

    // ---- change ticks ----
    // The tick writes are stamped with now.
    Tick change_tick() const { return change_tick_; }
    // Advances the change tick; returns the new value.
    Tick advance_tick() { return ++change_tick_; }
    // The last run of the running system, against which Added/Changed are judged (0 outside
    // systems: everything counts as new).
    Tick last_run() const { return last_run_; }
    void set_last_run(Tick tick) { last_run_ = tick; }

    // The storage of C, or null before the first insert of a C. The ECS's own (queries, its
    // tests): other modules use the calls above.
    template <typename C>
    SparseSet<C>* storage() {
        const TypeId id = type_id<C>();
        return id < storages_.size() ? static_cast<SparseSet<C>*>(storages_[id].get()) : nullptr;
    }
    template <typename C>
    const SparseSet<C>* storage() const {
        return const_cast<World*>(this)->storage<C>();
    }

private:
    template <typename C>
    SparseSet<C>& assure_storage();
    // One tick of the component of `entity`; 0 (older than any run) when absent.
    template <typename C>
    Tick component_tick(Entity entity, Tick (StorageBase::*which)(uint32_t) const) const {
        const SparseSet<C>* set = storage<C>();
        const uint32_t slot = set ? set->slot_of(entity) : kNoSlot;
        return slot == kNoSlot ? 0 : (set->*which)(slot);
    }
    template <typename R>
    const ResourceSlot* resource_slot() const {
        const TypeId id = type_id<R>();
        return id < resources_.size() ? resources_[id].get() : nullptr;
    }
    template <typename R>
    ResourceSlot* resource_slot() {
        return const_cast<ResourceSlot*>(std::as_const(*this).resource_slot<R>());
    }
    template <typename R>
    R* resource_slot_value() {
        auto* slot = static_cast<ResourceValue<R>*>(resource_slot<R>());
        return slot ? &slot->value : nullptr;
    }
    template <typename E>
    static auto erase_observer(ObserverFn<E> fn) {
        return [fn = std::move(fn)](World& world, const void* event, Entity target) {
            fn(world, *static_cast<const E*>(event), target);
        };
    }

    void warn_dead(std::string_view operation, Entity entity) const;
    void warn_unregistered_message(std::string_view type) const;
    Entity add_observer(TypeId event, std::string_view event_name, Entity target,
                        std::function<void(World&, const void*, Entity)> run);
    void run_observers(TypeId event, const void* payload, Entity target);
    void detach_from_parent(Entity child);
    template <typename Slot>
    static void grow_to(std::vector<std::unique_ptr<Slot>>& table, TypeId id) {
        if (table.size() <= id) {
            table.resize(id + 1);
        }
    }

    EntityAllocator entities_;
    std::vector<std::unique_ptr<StorageBase>> storages_;  // by component TypeId
    std::vector<StorageBase*> storage_list_;              // the existing ones, in creation order
    std::vector<std::unique_ptr<ResourceSlot>> resources_;
    std::vector<std::unique_ptr<MessageQueueBase>> messages_;
    std::vector<MessageQueueBase*> message_list_;
    Tick change_tick_ = 1;
    Tick last_run_ = 0;
    StorageCounters counters_;  // shared by every storage
    // Holes slow the iteration of the entities left: the world's storages squeeze them out once
    // they come to a quarter of the slots, which moves each value about three times per removal
    // at most.
    static constexpr uint32_t kHoleParts = 4;
};

// ---- template definitions ----

template <typename C>
SparseSet<C>& World::assure_storage() {
    const TypeId id = type_id<C>();
    grow_to(storages_, id);
    if (!storages_[id]) {
        storages_[id] = std::make_unique<SparseSet<C>>();
        storages_[id]->share_counters(&counters_);
        storages_[id]->squeeze_holes_at(kHoleParts);
        storage_list_.push_back(storages_[id].get());
    }
    return static_cast<SparseSet<C>&>(*storages_[id]);
}

template <typename C>
std::decay_t<C>* World::insert(Entity entity, C&& component) {
    using T = std::decay_t<C>;
    if (!alive(entity)) {
        warn_dead("insert", entity);
        return nullptr;
    }
    if constexpr (std::is_same_v<T, ChildOf>) {
        add_child(component.parent, entity);
        return get_mut<ChildOf>(entity);
    } else {
        return &assure_storage<T>().insert(entity, std::forward<C>(component), change_tick_);
    }
}

template <typename C>
bool World::remove(Entity entity) {
    if constexpr (std::is_same_v<C, ChildOf>) {
        return remove_parent(entity);
    } else {
        SparseSet<C>* set = storage<C>();
        return set && set->remove(entity);
    }
}

template <typename R>
R& World::insert_resource(R value) {
    const TypeId id = type_id<R>();
    grow_to(resources_, id);
    if (auto* slot = static_cast<ResourceValue<R>*>(resources_[id].get())) {
        slot->value = std::move(value);
        slot->ticks.changed = change_tick_;
        return slot->value;
    }
    auto slot = std::make_unique<ResourceValue<R>>(std::move(value));
    slot->ticks = ComponentTicks{change_tick_, change_tick_};
    R& out = slot->value;
    resources_[id] = std::move(slot);
    return out;
}

template <typename R>
bool World::remove_resource() {
    const TypeId id = type_id<R>();
    if (id >= resources_.size() || !resources_[id]) {
        return false;
    }
    resources_[id].reset();
    return true;
}

template <typename M>
void World::add_message() {
    const TypeId id = type_id<M>();
    grow_to(messages_, id);
    if (!messages_[id]) {
        messages_[id] = std::make_unique<MessageQueue<M>>();
        message_list_.push_back(messages_[id].get());
    }
}

template <typename M>
bool World::write(M message) {
    const TypeId id = type_id<M>();
    if (id >= messages_.size() || !messages_[id]) {
        warn_unregistered_message(type_name<M>());
        return false;
    }
    static_cast<MessageQueue<M>*>(messages_[id].get())->write(std::move(message));
    return true;
}

}  // namespace engine::ecs
