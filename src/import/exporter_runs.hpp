#pragma once
// The exporter's runs: the search for the installed game ("--find") and the import ("--game"),
// each on a worker thread that publishes what it learns in the import's state.
//
// The exporter prints the game's folder when searching. When importing, it prints progress and
// problem lines on its standard output (see exporter_lines.hpp) and diagnostics on its standard
// error, the last of which explains a failure, and exits with status 0 on success.

#include <filesystem>
#include <optional>

#include "src/import/setup_state.hpp"

namespace brickfire::setup {

// Sets Searching and searches on a worker: in `folder` (a dropped file or folder, or a chosen
// folder) when given, else wherever the exporter looks.
void start_game_search(const SetupShared& shared, std::optional<std::filesystem::path> folder);

// Sets Importing ("starting", 0 of 0), empties the failed steps and problems, and imports the
// game in `game_folder` on a worker.
void start_import(const SetupShared& shared, std::filesystem::path game_folder);

// Thread body of a search. Ends in NoPython, NotFound or Found: found means the exporter exited
// with status 0 and the last non-empty line of its output names an existing absolute folder.
void run_game_search(const SetupShared& shared, std::optional<std::filesystem::path> folder);

// Thread body of an import: runs the exporter, classifies each line of its output, and ends in
// NoPython or Finished (with the last "done:" line on success; on failure the last non-blank
// line of the error output, else the last "done:" line).
void run_import(const SetupShared& shared, std::filesystem::path game_folder);

// `path` made absolute against the working folder without touching the file system, so that
// it can never read as an option on a command line.
std::filesystem::path absolute_argument(const std::filesystem::path& path);

}  // namespace brickfire::setup
