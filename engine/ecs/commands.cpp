#include "engine/ecs/commands.hpp"

#include "engine/base/log.hpp"

namespace engine::ecs {

void Commands::add_child(Entity parent, Entity child) {
    push(
        [parent, child](World& world) {
            if (!world.alive(parent)) {
                log::get("engine::ecs")->warn("command add_child skipped: parent {} does not exist", parent);
                return;
            }
            world.add_child(parent, child);
        },
        "add_child", child);
}

void Commands::apply() {
    // Commands applied here may queue nothing further on this queue, but take the queue out
    // first anyway so a re-entrant apply cannot run a command twice.
    auto queue = std::move(queue_);
    queue_.clear();
    for (auto& command : queue) {
        if (!command->entity.is_none() && !world_->alive(command->entity)) {
            log::get("engine::ecs")
                ->warn("command {} skipped: entity {} does not exist", command->operation, command->entity);
            continue;
        }
        command->run(*world_);
    }
}

}  // namespace engine::ecs
