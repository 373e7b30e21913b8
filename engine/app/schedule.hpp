#pragma once
// Schedules: ordered systems run one after another on the world, and the registry that keeps
// them by label type. Order: a stable topological sort of the before/after/chain constraints,
// registration order wherever they leave a choice.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/app/system.hpp"

namespace engine::app {

class Schedule {
public:
    explicit Schedule(std::string name = {});
    ~Schedule();
    Schedule(const Schedule&) = delete;
    Schedule& operator=(const Schedule&) = delete;

    void add_systems(SystemConfigs configs);
    // Runs every system once, in order: conditions first, then the system, then its commands.
    // A failing run (exception, missing resource) is logged naming the system; the rest run.
    void run(World& world);
    size_t size() const { return nodes_.size(); }
    // System names in run order; a constraint cycle is a broken invariant (fatal).
    std::vector<std::string> order();
    const std::string& name() const { return name_; }

    struct Node;

private:
    void sort();

    std::string name_;
    std::vector<std::unique_ptr<Node>> nodes_;
    std::vector<std::pair<size_t, size_t>> edges_;  // chains: node index pairs
    std::vector<size_t> order_;
    bool sorted_ = true;
};

// Registry of schedules by label type (an empty struct). Lives in the world as a resource.
class Schedules {
public:
    template <typename L>
    Schedule& get_or_create() {
        auto& slot = schedules_[ecs::type_id<L>()];
        if (!slot) {
            slot = std::make_unique<Schedule>(std::string(ecs::type_name<L>()));
        }
        return *slot;
    }
    template <typename L>
    Schedule* get() {
        auto it = schedules_.find(ecs::type_id<L>());
        return it == schedules_.end() ? nullptr : it->second.get();
    }
    template <typename L>
    bool contains() const {
        return schedules_.contains(ecs::type_id<L>());
    }
    template <typename L>
    void add_systems(SystemConfigs configs) {
        get_or_create<L>().add_systems(std::move(configs));
    }
    // Takes the schedule out (null when missing); put it back with `put`.
    template <typename L>
    std::unique_ptr<Schedule> take() {
        auto node = schedules_.extract(ecs::type_id<L>());
        return node.empty() ? nullptr : std::move(node.mapped());
    }
    // Stores `schedule` under L, replacing any schedule there.
    template <typename L>
    void put(std::unique_ptr<Schedule> schedule) {
        schedules_[ecs::type_id<L>()] = std::move(schedule);
    }
    // Drops the schedule with its systems and their state. False when missing.
    template <typename L>
    bool remove() {
        return schedules_.erase(ecs::type_id<L>()) > 0;
    }

private:
    std::unordered_map<TypeId, std::unique_ptr<Schedule>> schedules_;
};

// Takes the schedule L out of the world's registry, runs it, and puts it back unless the run put
// another in its place. False (nothing run) when it does not exist.
template <typename L>
bool run_schedule(World& world) {
    auto* registry = world.resource_mut<Schedules>();
    std::unique_ptr<Schedule> schedule = registry ? registry->take<L>() : nullptr;
    if (!schedule) {
        return false;
    }
    schedule->run(world);
    registry = world.resource_mut<Schedules>();
    if (registry && !registry->contains<L>()) {
        registry->put<L>(std::move(schedule));
    }
    return true;
}

}  // namespace engine::app
