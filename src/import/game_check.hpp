#pragma once
// Whether the installed game changed since the last import: the exporter records the game's
// folder and the byte size of its GameAssembly.dll, which identifies the game's build.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/app/system.hpp"

namespace brickfire::setup {

// `text` without leading and trailing Unicode white space (UTF-8).
std::string_view trim_unicode(std::string_view text);

// An unsigned 64-bit decimal: optional "+", one or more ASCII digits, nothing else; none on
// any other character, a lone sign or overflow.
std::optional<uint64_t> parse_u64_decimal(std::string_view text);

// The installed game's folder when an update notice is due for the exporter folder `exporter`:
// the game's build differs from the one recorded at the last import and the player has not
// dismissed that build. None when anything needed is missing or unreadable.
std::optional<std::filesystem::path> check_game_install_in(const std::filesystem::path& exporter);

// `check_game_install_in` for the process's exporter folder.
std::optional<std::filesystem::path> check_game_install();

// Records that the player dismissed the update notice for the game in `game_folder`: the byte
// size of its GameAssembly.dll, as decimal digits without a line end, replaces
// private/update_dismissed.txt of `exporter` atomically. A failure is logged and changes nothing.
void dismiss_update_notice_in(const std::filesystem::path& exporter, const std::filesystem::path& game_folder);

// `dismiss_update_notice_in` for the process's exporter folder.
void dismiss_update_notice(const std::filesystem::path& game_folder);

// The import scene's first system: shows the update notice (Updated) when `check_game_install`
// gives a game folder, else starts a search without a folder. Needs SetupShared.
void start_installed_game_check(engine::Sys& sys);

}  // namespace brickfire::setup
