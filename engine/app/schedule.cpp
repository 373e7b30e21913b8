/*
 * Sorts systems by their constraints and runs them one by one on the world. Adding systems only
 * marks the order stale; run and order sort again when they next need it, and a cycle is fatal at
 * that point. Each system goes through run_node, which gives it a tick and a command buffer and
 * decides from the outcome whether its commands and its last-run tick take effect. That tick sits
 * in the node's state and so carries over from run to run.
 */
#include "engine/app/schedule.hpp"

#include <algorithm>
#include <functional>
#include <queue>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/fatal.hpp"
#include "engine/base/log.hpp"

namespace engine::app {

struct Schedule::Node {
    SystemConfig config;
    SystemState state;
};

namespace {

// A name or a set can match several systems, and each match becomes an edge. A target that matches
// nothing adds no constraint and is not reported.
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
    // The conditions are inside the try as well, so one that throws skips its system just as a
    // failing system would. Conditions after the first false one are not evaluated.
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
    // A system may run another schedule on the same world, so the caller's value is saved here and
    // restored below.
    const Tick outer_last_run = world.last_run();
    const Tick this_run = world.advance_tick();
    world.set_last_run(state.last_run);
    Sys sys(world, commands, state, this_run);
    if (run_guarded(config, sys)) {
        // Moves on only after success. If the last good run was at tick 10 and a condition refuses
        // the run at 15, the next run still compares against 10 and does not miss the changes in
        // between.
        state.last_run = this_run;
        commands.apply();
    }
    world.set_last_run(outer_last_run);
    // Writes made between systems get a tick newer than every finished run.
    world.advance_tick();
}

// The systems' ordering constraints as edges: each node's successors and its count of
// predecessors not yet placed.
struct OrderGraph {
    std::vector<std::vector<size_t>> successors;
    std::vector<size_t> pending;
};

OrderGraph order_graph(const std::vector<const SystemConfig*>& configs,
                       const std::vector<std::pair<size_t, size_t>>& chains) {
    const size_t count = configs.size();
    OrderGraph graph{std::vector<std::vector<size_t>>(count), std::vector<size_t>(count, 0)};
    auto link = [&](size_t from, size_t to) {
        // A system ordered against a set it belongs to matches itself; an edge to itself would
        // count as a cycle.
        if (from != to) {
            graph.successors[from].push_back(to);
            // Duplicate edges are harmless: each is stored and counted once more, and the sort
            // takes one off the count for each stored successor.
            ++graph.pending[to];
        }
    };
    for (const auto& [from, to] : chains) {
        link(from, to);
    }
    for (size_t node = 0; node < count; ++node) {
        for (size_t other = 0; other < count; ++other) {
            for (const OrderTarget& target : configs[node]->after) {
                if (targets(target, *configs[other])) {
                    link(other, node);
                }
            }
            for (const OrderTarget& target : configs[node]->before) {
                if (targets(target, *configs[other])) {
                    link(node, other);
                }
            }
        }
    }
    return graph;
}

// Kahn's algorithm taking the earliest registered ready system each time. Nodes caught in a
// cycle are left out and keep a pending count.
std::vector<size_t> topological_order(OrderGraph& graph) {
    // std::greater makes the queue yield the lowest index first. With nodes 0, 1, 2 and the edge 2
    // to 0, nodes 1 and 2 start ready, and the order is 1, 2, 0.
    std::priority_queue<size_t, std::vector<size_t>, std::greater<>> ready;
    for (size_t node = 0; node < graph.pending.size(); ++node) {
        if (graph.pending[node] == 0) {
            ready.push(node);
        }
    }
    std::vector<size_t> order;
    while (!ready.empty()) {
        const size_t node = ready.top();
        ready.pop();
        order.push_back(node);
        for (size_t next : graph.successors[node]) {
            if (--graph.pending[next] == 0) {
                ready.push(next);
            }
        }
    }
    return order;
}

}  // namespace

Schedule::Schedule(std::string name) : name_(std::move(name)) {}

// Defined here because destroying the nodes needs the complete Node, which the header only
// declares.
Schedule::~Schedule() = default;

void Schedule::add_systems(SystemConfigs configs) {
    const size_t offset = nodes_.size();
    for (const auto& [from, to] : configs.edges()) {
        // Edges count from 0 within their own group: with three nodes already held, the edge (0,
        // 1) becomes (3, 4).
        edges_.emplace_back(from + offset, to + offset);
    }
    for (SystemConfig& config : configs.take_systems()) {
        auto node = std::make_unique<Node>();
        // Copied before the next line moves the config away.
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
    std::vector<const SystemConfig*> configs;
    for (const auto& node : nodes_) {
        configs.push_back(&node->config);
    }
    OrderGraph graph = order_graph(configs, edges_);
    order_ = topological_order(graph);
    if (order_.size() != configs.size()) {
        std::string stuck;
        for (size_t node = 0; node < configs.size(); ++node) {
            // Systems that merely wait behind a cycle keep a pending count too, so the message can
            // name more than the cycle itself.
            if (graph.pending[node] > 0) {
                stuck += (stuck.empty() ? "" : ", ") + configs[node]->name;
            }
        }
        fatal("schedule " + name_ + ": ordering cycle among " + stuck);
    }
    sorted_ = true;
}

}  // namespace engine::app
