#pragma once
// Systems: named functions `void name(engine::Sys& sys)` with their registration config (run
// conditions, sets, ordering), and `Sys`, what a running system gets: the whole world, a command
// queue applied right after the run, its message cursors, its locals and its ticks.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/commands.hpp"
#include "engine/ecs/world.hpp"

namespace engine::app {

using ecs::Tick;
using ecs::TypeId;
using ecs::World;

// Values a system keeps between runs, one per type, default-constructed on first use and dropped
// with the schedule that holds the system.
class Locals {
public:
    template <typename T>
    T& get() {
        const TypeId id = ecs::type_id<T>();
        for (auto& [key, value] : values_) {
            if (key == id) {
                return *static_cast<T*>(value.get());
            }
        }
        values_.emplace_back(id, Box(new T(), [](void* p) { delete static_cast<T*>(p); }));
        return *static_cast<T*>(values_.back().second.get());
    }

private:
    using Box = std::unique_ptr<void, void (*)(void*)>;
    std::vector<std::pair<TypeId, Box>> values_;
};

// The state of one registered system: lives exactly as long as its schedule holds it.
struct SystemState {
    std::string name;
    Tick last_run = 0;
    Locals locals;
};

class Sys {
public:
    Sys(World& world, ecs::Commands& commands, SystemState& state, Tick this_run)
        : world_(&world), commands_(&commands), state_(&state), this_run_(this_run) {}

    World& world() { return *world_; }
    // Queued changes, applied right after this run.
    ecs::Commands& commands() { return *commands_; }
    // The messages of M this system has not seen yet.
    template <typename M>
    ecs::MessageReader<M> read() {
        return world_->read<M>(local<ecs::MessageCursor<M>>());
    }
    template <typename M>
    bool write(M message) {
        return world_->write(std::move(message));
    }
    // This system's own value of T.
    template <typename T>
    T& local() {
        return state_->locals.get<T>();
    }
    template <typename... Terms>
    ecs::Query<Terms...> query() {
        return world_->query<Terms...>();
    }
    // Required resources (throw ecs::MissingResource) and optional ones (null when missing).
    template <typename R>
    const R& res() {
        return world_->res<R>();
    }
    template <typename R>
    R& res_mut() {
        return world_->res_mut<R>();
    }
    template <typename R>
    const R* resource() {
        return world_->resource<R>();
    }
    template <typename R>
    R* resource_mut() {
        return world_->resource_mut<R>();
    }
    // The tick of this system's previous run (0 before the first), and of this run.
    Tick last_run() const { return state_->last_run; }
    Tick this_run() const { return this_run_; }
    const std::string& name() const { return state_->name; }

private:
    World* world_;
    ecs::Commands* commands_;
    SystemState* state_;
    Tick this_run_;
};

using SystemFn = std::function<void(Sys&)>;
using SystemPtr = void (*)(Sys&);
// Evaluated just before each run of the system it guards, with that system's Sys.
using Condition = std::function<bool(Sys&)>;

// A set label is an empty type: `struct CameraSet {};`.
template <typename S>
concept SetLabel = std::is_class_v<S> && std::is_empty_v<S>;

// What an ordering constraint points at: a system (by function or name) or a set.
struct OrderTarget {
    enum class Kind { Function, Name, Set } kind = Kind::Name;
    SystemPtr function = nullptr;
    std::string name;
    TypeId set = 0;
};

struct SystemConfig {
    std::string name;
    SystemFn run;
    SystemPtr function = nullptr;  // null for callables that are not plain functions
    std::vector<Condition> conditions;
    std::vector<TypeId> sets;
    std::vector<OrderTarget> before;
    std::vector<OrderTarget> after;
};

// One system or a group of them, with ordering inside the group (chains). Every modifier applies
// to each member.
class SystemConfigs {
public:
    SystemConfigs() = default;
    explicit SystemConfigs(SystemConfig config) { systems_.push_back(std::move(config)); }

    SystemConfigs&& run_if(Condition condition) &&;
    SystemConfigs&& after(SystemPtr system) && { return std::move(*this).order(false, function_target(system)); }
    SystemConfigs&& after(std::string_view name) && { return std::move(*this).order(false, name_target(name)); }
    template <SetLabel S>
    SystemConfigs&& after(S = {}) && {
        return std::move(*this).order(false, set_target(ecs::type_id<S>()));
    }
    SystemConfigs&& before(SystemPtr system) && { return std::move(*this).order(true, function_target(system)); }
    SystemConfigs&& before(std::string_view name) && { return std::move(*this).order(true, name_target(name)); }
    template <SetLabel S>
    SystemConfigs&& before(S = {}) && {
        return std::move(*this).order(true, set_target(ecs::type_id<S>()));
    }
    template <SetLabel S>
    SystemConfigs&& in_set(S = {}) && {
        return std::move(*this).in_set_id(ecs::type_id<S>());
    }

    // Appends `other`; with `chained`, every system of `other` runs after every system so far.
    void append(SystemConfigs other, bool chained);

    const std::vector<SystemConfig>& systems() const { return systems_; }
    // Local index pairs (first runs before second).
    const std::vector<std::pair<size_t, size_t>>& edges() const { return edges_; }
    std::vector<SystemConfig> take_systems() { return std::move(systems_); }

private:
    static OrderTarget function_target(SystemPtr system);
    static OrderTarget name_target(std::string_view name);
    static OrderTarget set_target(TypeId set);
    SystemConfigs&& order(bool before, OrderTarget target) &&;
    SystemConfigs&& in_set_id(TypeId set) &&;

    std::vector<SystemConfig> systems_;
    std::vector<std::pair<size_t, size_t>> edges_;
};

// A named system. Prefer BKFR_SYSTEM(fn), which passes the function's own name.
SystemConfigs system(std::string name, SystemPtr function);
// A named system from a callable that is not a plain function (a capturing lambda).
SystemConfigs system_fn(std::string name, SystemFn run);

template <typename F>
requires(!std::is_convertible_v<F, SystemPtr> && std::is_invocable_v<F&, Sys&>) SystemConfigs
    system(std::string name, F&& run) {
    return system_fn(std::move(name), SystemFn(std::forward<F>(run)));
}

#define BKFR_SYSTEM(fn) ::engine::app::system(#fn, &fn)

namespace detail {
inline SystemConfigs to_configs(SystemConfigs configs) { return configs; }
}  // namespace detail

// Systems that run in any order among themselves.
template <typename... Cs>
SystemConfigs group(Cs&&... members) {
    SystemConfigs out;
    (out.append(detail::to_configs(std::forward<Cs>(members)), false), ...);
    return out;
}

// Systems that run one after another, in the order given.
template <typename... Cs>
SystemConfigs chain(Cs&&... members) {
    SystemConfigs out;
    bool first = true;
    auto add = [&](SystemConfigs member) {
        out.append(std::move(member), !first);
        first = false;
    };
    (add(detail::to_configs(std::forward<Cs>(members))), ...);
    return out;
}

}  // namespace engine::app

namespace engine {
// The system parameter, as systems spell it: `void name(engine::Sys& sys)`.
using app::Sys;
}  // namespace engine
