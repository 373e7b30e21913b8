/*
 * Asks the player for a folder on a worker thread and hands the result to the game search. The
 * portal is tried first and zenity only when the portal is unavailable; a cancel in either ends
 * the asking. Whatever the outcome, a search follows unless the state is stopping, so the
 * Searching status set at the start does not stay without work behind it.
 */
#include "src/import/folder_chooser.hpp"

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_runs.hpp"
#include "src/import/tracked_child.hpp"
#include "src/import/workers.hpp"

namespace brickfire::setup {

namespace {

auto logger() { return engine::log::get("brickfire::setup"); }

// The folder the player chose; none after a cancel or when no chooser could be shown.
std::optional<std::filesystem::path> ask_for_folder(const SetupShared& shared) {
    ChooserAnswer answer = ask_portal_for_folder(shared);
    if (const auto* portal = std::get_if<chooser_answer::Unavailable>(&answer)) {
        logger()->info("no desktop file chooser ({}): trying zenity", portal->reason);
        answer = ask_zenity_for_folder(shared);
    }
    // Still Unavailable here means that zenity failed too, since its answer replaced the portal's.
    if (const auto* zenity = std::get_if<chooser_answer::Unavailable>(&answer)) {
        logger()->warn("no folder chooser can be shown ({}): searching without a folder", zenity->reason);
    }
    if (const auto* chosen = std::get_if<chooser_answer::Chosen>(&answer)) {
        return chosen->folder;
    }
    return std::nullopt;
}

}  // namespace

ChooserAnswer ask_zenity_for_folder(const SetupShared& shared) {
    const ChildCommand command{"zenity",
                               {"--file-selection", "--directory", "--title=" + std::string(folder_chooser_title)},
                               std::nullopt,
                               env::snapshot()};
    const auto run = run_captured(shared, command);
    // No result means zenity could not be run, which differs from a run that ended without a
    // choice: that one counts as a cancel.
    if (!run) {
        return chooser_answer::Unavailable{"zenity: " + run.error()};
    }
    if (!run->success || run->output.empty()) {
        return chooser_answer::Cancelled{};
    }
    return chooser_answer::Chosen{run->output};
}

void pick_game_folder(const SetupShared& shared) {
    std::optional<std::filesystem::path> folder;
    try {
        folder = ask_for_folder(shared);
    } catch (const std::exception& error) {
        // After an exception the folder stays empty and the search below still runs.
        logger()->error("the folder chooser failed: {}", error.what());
    }
    if (!is_stopping(shared)) {
        start_game_search(shared, std::move(folder));
    }
}

void start_folder_chooser(const SetupShared& shared) {
    // Set before the worker starts, so the screen shows the change at once.
    set_import_status(shared, import_status::Searching{});
    const engine::Status started = start_worker(shared, [shared] { pick_game_folder(shared); });
    if (!started) {
        logger()->error("could not open the folder chooser: {}", started.error());
        start_game_search(shared, std::nullopt);
    }
}

}  // namespace brickfire::setup
