#pragma once
// The folder chooser that lets the player point at the installed game: the desktop's file
// chooser portal over the session bus, or zenity when no portal answers. The choice is
// searched as the game's folder; a cancel searches without a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "src/import/setup_state.hpp"

namespace brickfire::setup {

// The chooser's title.
inline constexpr std::string_view folder_chooser_title = "The Brickfire folder";

namespace chooser_answer {

struct Chosen {
    std::filesystem::path folder;
};
struct Cancelled {};
// This chooser cannot be shown here; `reason` says why.
struct Unavailable {
    std::string reason;
};

}  // namespace chooser_answer

using ChooserAnswer = std::variant<chooser_answer::Chosen, chooser_answer::Cancelled, chooser_answer::Unavailable>;

// Asks the file chooser portal for one folder, over the session bus named by
// DBUS_SESSION_BUS_ADDRESS. Only the answer of the peer that took the request counts. Waits as
// long as the player chooses; closes the request and gives Cancelled once the state is stopping.
ChooserAnswer ask_portal_for_folder(const SetupShared& shared);

// Asks "zenity" from PATH for one folder, as a child of the state.
ChooserAnswer ask_zenity_for_folder(const SetupShared& shared);

// The local path of a "file://" URI (host empty or "localhost", %XX escapes decoded). None for
// any other URI, a bad escape, an escaped NUL or a relative path.
std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri);

// Thread body: asks the player for the game's folder, then searches it, or searches without a
// folder after a cancel or when no chooser can be shown. Starts no search once the state is
// stopping.
void pick_game_folder(const SetupShared& shared);

// Sets Searching at once and runs `pick_game_folder` on a worker.
void start_folder_chooser(const SetupShared& shared);

}  // namespace brickfire::setup
