#pragma once
// Finding a clip's targets below a player's entity by their paths of names.

#include "engine/anim/clip.hpp"
#include "engine/anim/player.hpp"
#include "engine/ecs/world.hpp"

namespace engine::anim {

// The binding of `clip` (stored under `clip_id`) in `targets`, made when missing. A path's first
// name is looked for among the children of `root`, or is `root`'s own name. A binding that found
// nothing is made again on the next call (the scene may not be there yet).
ClipBinding& bind_clip(const ecs::World& world, ecs::Entity root, AnimationPlayer::Targets& targets,
                       asset::AssetId clip_id, const AnimationClip& clip);

// Forgets every binding when one of the bound entities is gone.
void drop_stale_bindings(const ecs::World& world, AnimationPlayer::Targets& targets);

}  // namespace engine::anim
