#pragma once
// The survival bots' systems that act on the player in every game: the spawn protection's
// countdown at the head of the monsters' attack step, and the player's respawn after death.

#include "engine/app/system.hpp"

namespace brickfire::bots {

// Seconds a dead player waits before the respawn: in a team match, and otherwise.
inline constexpr float team_respawn_secs = 10.0f;
inline constexpr float respawn_secs = 3.0f;

// Scene FixedUpdate: the monsters' attack step. It first lowers the player's spawn protection by
// the step length, not below 0.
void survival_bot_attacks(engine::Sys& sys);

// Scene Update: while the player is dead and no survival run has ended, counts the respawn timer
// down (10 s in a team match, else 3 s; "player died (score {}, kills {})" when it starts), then
// puts the body back at its spawn point with full health and fresh spawn protection.
void respawn_player(engine::Sys& sys);

}  // namespace brickfire::bots
