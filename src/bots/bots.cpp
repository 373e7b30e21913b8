/*
 * Ages the player's spawn protection and brings a dead player back. Both systems share the
 * PlayerVitals resource and do nothing without it: one lowers spawn_protection each fixed step,
 * the other sets it anew at the respawn.
 */
#include "src/bots/bots.hpp"

#include <algorithm>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "src/combat/player.hpp"
#include "src/match/results.hpp"
#include "src/match/team_match.hpp"

namespace brickfire::bots {

void survival_bot_attacks(engine::Sys& sys) {
    auto* vitals = sys.resource_mut<combat::PlayerVitals>();
    if (vitals == nullptr) return;
    const float step = sys.res<engine::app::FixedTime>().delta_secs();
    vitals->spawn_protection = std::max(vitals->spawn_protection - step, 0.0f);
}

void respawn_player(engine::Sys& sys) {
    auto* vitals = sys.resource_mut<combat::PlayerVitals>();
    const auto* over = sys.resource<results::MatchOver>();
    if (vitals == nullptr || vitals->health > 0.0f || (over != nullptr && over->value)) return;
    // A timer at 0 while health is gone marks a new death, so the wait is set and logged once; the
    // respawn puts it back to 0 for the next death.
    if (vitals->respawn_timer <= 0.0f) {
        vitals->respawn_timer = team_match::is_team_mode() ? team_respawn_secs : respawn_secs;
        engine::log::get("brickfire::bots")->info("player died (score {}, kills {})", vitals->score, vitals->kills);
    }
    vitals->respawn_timer -= sys.res<engine::app::VirtualTime>().delta_secs();
    if (vitals->respawn_timer > 0.0f) return;
    // Without a single player body only the move is skipped.
    if (const auto player = sys.query<combat::Player>().single()) {
        combat::put_player_at(sys.world(), std::get<0>(*player), std::get<1>(*player).spawn_point);
    }
    vitals->health = combat::full_health;
    vitals->respawn_timer = 0.0f;
    vitals->spawn_protection = combat::spawn_protection_secs;
}

}  // namespace brickfire::bots
