/*
 * Builds the descriptions of systems that a schedule later takes over. A group starts from a
 * single function and grows through append, with its chain edges held as index pairs relative to
 * the group. The modifiers stamp every system held at the moment of the call and hand back the
 * same group for further calls, so systems appended afterwards do not receive them.
 */
#include "engine/app/system.hpp"

namespace engine::app {

SystemConfigs&& SystemConfigs::run_if(Condition condition) && {
    for (SystemConfig& config : systems_) {
        // Each system gets its own copy, so the condition is evaluated once per system and not
        // once for the group.
        config.conditions.push_back(condition);
    }
    return std::move(*this);
}

void SystemConfigs::append(SystemConfigs other, bool chained) {
    // Taken before the new systems move in, since it is the index the first of them will get.
    const size_t offset = systems_.size();
    for (const auto& [from, to] : other.edges_) {
        edges_.emplace_back(from + offset, to + offset);
    }
    // Links every earlier system to every new one: two held and two added give 0 to 2, 0 to 3, 1
    // to 2 and 1 to 3. The new ones gain no order among themselves.
    if (chained) {
        for (size_t earlier = 0; earlier < offset; ++earlier) {
            for (size_t later = 0; later < other.systems_.size(); ++later) {
                edges_.emplace_back(earlier, offset + later);
            }
        }
    }
    for (SystemConfig& config : other.systems_) {
        systems_.push_back(std::move(config));
    }
}

OrderTarget SystemConfigs::function_target(SystemPtr system) {
    return OrderTarget{OrderTarget::Kind::Function, system, {}, 0};
}

OrderTarget SystemConfigs::name_target(std::string_view name) {
    return OrderTarget{OrderTarget::Kind::Name, nullptr, std::string(name), 0};
}

OrderTarget SystemConfigs::set_target(TypeId set) { return OrderTarget{OrderTarget::Kind::Set, nullptr, {}, set}; }

SystemConfigs&& SystemConfigs::order(bool before, OrderTarget target) && {
    for (SystemConfig& config : systems_) {
        (before ? config.before : config.after).push_back(target);
    }
    return std::move(*this);
}

SystemConfigs&& SystemConfigs::in_set_id(TypeId set) && {
    for (SystemConfig& config : systems_) {
        config.sets.push_back(set);
    }
    return std::move(*this);
}

SystemConfigs system(std::string name, SystemPtr function) {
    SystemConfig config;
    config.name = std::move(name);
    config.run = function;
    // The same pointer is kept beside the callable because ordering targets compare it.
    config.function = function;
    return SystemConfigs(std::move(config));
}

SystemConfigs system_fn(std::string name, SystemFn run) {
    SystemConfig config;
    config.name = std::move(name);
    // No function pointer is recorded here, so other systems refer to this one by name or set.
    config.run = std::move(run);
    return SystemConfigs(std::move(config));
}

}  // namespace engine::app
