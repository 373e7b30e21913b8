#pragma once
// Applying the players: each frame every player moves on by the game clock, and the weighted
// blend of its playing clips is written into the transforms of its targets.

#include <functional>

#include "engine/app/app.hpp"

namespace engine::anim {

// The PostUpdate set of animation; it runs before transform propagation.
struct AnimationSystems {};

// Advances crossfades and entries by the virtual clock's delta and poses the targets of every
// player whose graph has loaded. Targets are found by path below the player's entity; a property
// gets the weighted mean of the clips that animate it. Players and targets marked
// AnimatedExternally are left alone.
void animate_targets(app::Sys& sys);

// Adds the AnimationClip and AnimationGraph stores (the asset plugin must be there first),
// build_gltf_clips in PreUpdate and animate_targets in PostUpdate before transform propagation.
// Add it with `app.add_plugin("engine::anim", anim_plugin)`.
void anim_plugin(app::App& app);

}  // namespace engine::anim
