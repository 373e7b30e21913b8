#pragma once
// The team match's mode test.

namespace brickfire::team_match {

// True when the current game is a team match: BKFR_MODE is "teamfight", ignoring ASCII case.
bool is_team_mode();

}  // namespace brickfire::team_match
