#include "engine/app/schedule.hpp"

#include <algorithm>
#include <functional>
#include <queue>

#include "engine/base/fatal.hpp"
#include "engine/base/log.hpp"

namespace engine::app {

struct Schedule::Node {
    SystemConfig config;
    SystemState state;
};

namespace {

bool targets(const OrderTarget& target, const SystemConfig& config) {
    switch (target.kind) {
        case OrderTarget::Kind::Function: return config.function == target.function;
        case OrderTarget::Kind::Name: return config.name == target.name;
        case OrderTarget::Kind::Set:
            return std::find(config.sets.begin(), config.sets.end(), target.set) != config.sets.end();
    }
    return false;
}

// Runs the conditions, then the system. False when a condition said no or something failed;
// failures are logged naming the system.
bool run_guarded(const SystemConfig& config, Sys& sys) {
    try {
        for (const Condition& condition : config.conditions) {
            if (!condition(sys)) {
                return false;
            }
        }
        config.run(sys);
        return true;
    } catch (const std::exception& error) {
        log::get("engine::app")->warn("system {} failed: {}", config.name, error.what());
    } catch (...) {
        log::get("engine::app")->warn("system {} failed: unknown error", config.name);
    }
    return false;
}

void run_node(const SystemConfig& config, SystemState& state, World& world) {
    ecs::Commands commands(world);
    const Tick outer_last_run = world.last_run();
    const Tick this_run = world.advance_tick();
    world.set_last_run(state.last_run);
    Sys sys(world, commands, state, this_run);
    if (run_guarded(config, sys)) {
        state.last_run = this_run;
        commands.apply();
    }
    world.set_last_run(outer_last_run);
    // Writes made between systems get a tick newer than every finished run.
    world.advance_tick();
}

}  // namespace

Schedule::Schedule(std::string name) : name_(std::move(name)) {}

Schedule::~Schedule() = default;

void Schedule::add_systems(SystemConfigs configs) {
    const size_t offset = nodes_.size();
    for (const auto& [from, to] : configs.edges()) {
        edges_.emplace_back(from + offset, to + offset);
    }
    for (SystemConfig& config : configs.take_systems()) {
        auto node = std::make_unique<Node>();
        node->state.name = config.name;
        node->config = std::move(config);
        nodes_.push_back(std::move(node));
    }
    sorted_ = false;
}

void Schedule::run(World& world) {
    if (!sorted_) {
        sort();
    }
    for (size_t index : order_) {
        run_node(nodes_[index]->config, nodes_[index]->state, world);
    }
}

std::vector<std::string> Schedule::order() {
    if (!sorted_) {
        sort();
    }
    std::vector<std::string> names;
    for (size_t index : order_) {
        names.push_back(nodes_[index]->config.name);
    }
    return names;
}

void Schedule::sort() {
    const size_t count = nodes_.size();
    std::vector<std::vector<size_t>> successors(count);
    std::vector<size_t> pending(count, 0);
    auto link = [&](size_t from, size_t to) {
        if (from != to) {
            successors[from].push_back(to);
            ++pending[to];
        }
    };
    for (const auto& [from, to] : edges_) {
        link(from, to);
    }
    for (size_t node = 0; node < count; ++node) {
        const SystemConfig& config = nodes_[node]->config;
        for (size_t other = 0; other < count; ++other) {
            for (const OrderTarget& target : config.after) {
                if (targets(target, nodes_[other]->config)) {
                    link(other, node);
                }
            }
            for (const OrderTarget& target : config.before) {
                if (targets(target, nodes_[other]->config)) {
                    link(node, other);
                }
            }
        }
    }
    // Kahn's algorithm taking the earliest registered ready system each time.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
    for (size_t node = 0; node < count; ++node) {
        if (pending[node] == 0) {
            ready.push(node);
        }
    }
    order_.clear();
    while (!ready.empty()) {
        const size_t node = ready.top();
        ready.pop();
        order_.push_back(node);
        for (size_t next : successors[node]) {
            if (--pending[next] == 0) {
                ready.push(next);
            }
        }
    }
    if (order_.size() != count) {
        std::string stuck;
        for (size_t node = 0; node < count; ++node) {
            if (pending[node] > 0) {
                stuck += (stuck.empty() ? "" : ", ") + nodes_[node]->config.name;
            }
        }
        fatal("schedule " + name_ + ": ordering cycle among " + stuck);
    }
    sorted_ = true;
}

}  // namespace engine::app
