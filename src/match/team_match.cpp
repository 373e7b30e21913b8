/*
 * Reads the mode from the environment on each call; an unset variable gives false.
 */
#include "src/match/team_match.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "src/core/env.hpp"

namespace brickfire::team_match {

bool is_team_mode() {
    const std::optional<std::string> mode = env::get("BKFR_MODE");
    constexpr std::string_view team = "teamfight";
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Sizes are compared first because std::equal reads as many characters of `team` as the mode
    // has.
    return mode && mode->size() == team.size() &&
           std::equal(mode->begin(), mode->end(), team.begin(), [&](char a, char b) { return lower(a) == b; });
}

}  // namespace brickfire::team_match
