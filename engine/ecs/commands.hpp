#pragma once
// Commands: structural changes queued while a system runs and applied, in queue order, right
// after it. A spawned entity's id exists at once, so later commands can name it. A command whose
// entity is gone by the time it applies is skipped with a warning.

#include <memory>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"

namespace engine::ecs {

class Commands {
public:
    explicit Commands(World& world) : world_(&world) {}
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;
    Commands(Commands&&) = default;
    Commands& operator=(Commands&&) = default;

    // Spawns an entity now (without components) and queues the insertion of `components`.
    template <typename... Cs>
    Entity spawn(Cs&&... components) {
        const Entity entity = world_->spawn_empty();
        if constexpr (sizeof...(Cs) > 0) {
            push(
                [entity, values = std::make_tuple(std::forward<Cs>(components)...)](World& world) mutable {
                    std::apply([&](auto&... v) { (world.insert(entity, std::move(v)), ...); }, values);
                },
                "spawn", entity);
        }
        return entity;
    }
    template <typename C>
    void insert(Entity entity, C&& component) {
        push([entity,
              value = std::forward<C>(component)](World& world) mutable { world.insert(entity, std::move(value)); },
             "insert", entity);
    }
    template <typename C>
    void remove(Entity entity) {
        push([entity](World& world) { world.remove<C>(entity); }, "remove", entity);
    }
    // Despawns the entity with all its descendants.
    void despawn(Entity entity) {
        push([entity](World& world) { world.despawn_recursive(entity); }, "despawn", entity);
    }
    void add_child(Entity parent, Entity child);
    template <typename R>
    void insert_resource(R value) {
        push([value = std::move(value)](World& world) mutable { world.insert_resource(std::move(value)); },
             "insert_resource", Entity::none());
    }
    template <typename R>
    void init_resource() {
        push([](World& world) { world.init_resource<R>(); }, "init_resource", Entity::none());
    }

    // Applies everything queued, in order, and empties the queue.
    void apply();
    bool empty() const { return queue_.empty(); }
    World& world() { return *world_; }

private:
    struct Command {
        virtual ~Command() = default;
        virtual void run(World& world) = 0;
        std::string_view operation;
        Entity entity;  // checked alive before running; none = no entity involved
    };
    template <typename F>
    struct CommandFn final : Command {
        explicit CommandFn(F f) : fn(std::move(f)) {}
        void run(World& world) override { fn(world); }
        F fn;
    };

    template <typename F>
    void push(F fn, std::string_view operation, Entity entity) {
        auto command = std::make_unique<CommandFn<F>>(std::move(fn));
        command->operation = operation;
        command->entity = entity;
        queue_.push_back(std::move(command));
    }

    World* world_;
    std::vector<std::unique_ptr<Command>> queue_;
};

}  // namespace engine::ecs
