/*
 * Runs the exporter's setup script for two jobs, finding the game folder and importing from it,
 * and reports each through the shared import status. The start_ functions set the opening status,
 * make the folder absolute and hand a run_ function to a worker. That function looks for Python,
 * runs the script as a child process and sets the closing status. A search reads the captured
 * output once the child has ended, whereas an import follows its lines while it runs.
 */
#include "src/import/exporter_runs.hpp"

#include <string>
#include <system_error>

#include "engine/base/log.hpp"
#include "engine/base/utf8.hpp"
#include "src/import/exporter_dir.hpp"
#include "src/import/exporter_lines.hpp"
#include "src/import/game_check.hpp"
#include "src/import/python.hpp"
#include "src/import/tracked_child.hpp"
#include "src/import/workers.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {

namespace {

auto logger() { return engine::log::get("brickfire::setup"); }

// For messages only: file names need not be valid UTF-8, so the result may not name the same file.
// Paths given to the script use string() directly.
std::string display(const fs::path& path) { return engine::lossy_utf8(path.string()); }

// Without a folder given by the caller there is nothing to name, so the message is empty.
import_status::NotFound not_found(const std::optional<fs::path>& folder) {
    return {folder ? display(*folder) + " is not a Brickfire install." : std::string()};
}

// The last line of `output` that is not blank, trimmed.
std::string_view last_filled_line(std::string_view output) {
    // Walks backwards: for "scan\n/games/x\n\n" two blank tails are cut off before "/games/x" is
    // returned. The result points into `output`, which must stay alive while it is used.
    while (!output.empty()) {
        const size_t start = output.rfind('\n');
        const std::string_view line = trim_unicode(start == std::string_view::npos ? output : output.substr(start + 1));
        if (!line.empty()) {
            return line;
        }
        output = start == std::string_view::npos ? std::string_view() : output.substr(0, start);
    }
    return {};
}

// A successful exit is not enough: the last filled line must also name an existing absolute
// folder. Every other outcome is reported as not found, with the details going to the log at most.
ImportStatus search_result(const engine::Result<CapturedRun>& run, const std::optional<fs::path>& folder) {
    if (!run) {
        logger()->info("could not run the game search: {}", run.error());
        return not_found(folder);
    }
    if (!run->success) {
        return not_found(folder);
    }
    const fs::path game_folder(last_filled_line(run->output));
    if (game_folder.empty()) {
        return not_found(folder);
    }
    std::error_code error;
    if (!game_folder.is_absolute() || !fs::is_directory(game_folder, error)) {
        logger()->info("the game search named {}, which is no existing absolute folder", display(game_folder));
        return not_found(folder);
    }
    return import_status::Found{game_folder};
}

// The message an ended import shows.
std::string finish_message(bool success, const std::string& done_message, const std::string& last_error) {
    const std::string_view error = trim_unicode(last_error);
    // Error text counts only when the run failed, so warnings printed by a successful import do
    // not replace its "done:" line. A failed run that printed no errors falls back to
    // `done_message`, which may be empty.
    return success || error.empty() ? done_message : std::string(error);
}

import_status::Finished import_exporter(const SetupShared& shared, const PythonCommand& python,
                                        const fs::path& game_folder) {
    ChildCommand command = setup_script_command(python);
    // Two separate arguments, so a folder name with spaces needs no quoting.
    command.arguments.insert(command.arguments.end(), {"--game", game_folder.string()});
    auto started = start_child_of(shared, command);
    if (!started) {
        return {"could not start Python: " + started.error(), false};
    }
    TrackedChild child(shared, std::move(started).value(), true);
    std::string done_message;
    std::string last_error;
    // Returns only when reading of both pipes has ended, so `done_message` and `last_error` are
    // complete before finish is called. The sinks hold references to these locals, which outlive
    // the call.
    read_lines_of_both(
        child.output(), [&](std::string_view line) { classify_exporter_line(shared, line, done_message); },
        child.errors(), last_stderr_line(last_error));
    const bool success = child.finish();
    return {finish_message(success, done_message, last_error), success};
}

}  // namespace

fs::path absolute_argument(const fs::path& path) {
    if (path.is_absolute()) {
        return path;
    }
    std::error_code error;
    const fs::path working_dir = fs::current_path(error);
    // Without a readable working folder the path stays relative. Otherwise it keeps the meaning it
    // had at the call, whatever happens to the working folder while the worker runs.
    return error ? path : fs::path(absolute_lexically(path.string(), working_dir));
}

void start_game_search(const SetupShared& shared, std::optional<fs::path> folder) {
    // Set before the worker exists; set afterwards, it could overwrite the result of a quick
    // search.
    set_import_status(shared, import_status::Searching{});
    if (folder) {
        folder = absolute_argument(*folder);
    }
    // The lambda holds copies, since this function returns while the worker is still running.
    const engine::Status started = start_worker(shared, [shared, folder] { run_game_search(shared, folder); });
    if (!started) {
        logger()->error("could not start the game search: {}", started.error());
        // No worker will report now, so the status has to leave Searching here.
        set_import_status(shared, not_found(folder));
    }
}

void start_import(const SetupShared& shared, fs::path game_folder) {
    {
        // One lock covers all three changes, so a reader never sees the new import beside the
        // problems of the last one. The block ends before the worker starts, as its output
        // handling takes the same mutex.
        std::lock_guard lock(shared.state->mutex);
        SetupState& state = shared.state->state;
        state.status = import_status::Importing{"starting", 0, 0};
        state.failed_steps.clear();
        state.problems.clear();
    }
    game_folder = absolute_argument(game_folder);
    const engine::Status started = start_worker(shared, [shared, game_folder] { run_import(shared, game_folder); });
    if (!started) {
        // Replaces the "starting" status, which would otherwise stay with no import behind it.
        set_import_status(shared, import_status::Finished{"could not start the import: " + started.error(), false});
    }
}

void run_game_search(const SetupShared& shared, std::optional<fs::path> folder) {
    try {
        const std::optional<PythonCommand> python = find_python(shared);
        if (!python) {
            set_import_status(shared, import_status::NoPython{});
            return;
        }
        ChildCommand command = setup_script_command(*python);
        command.arguments.push_back("--find");
        // The script gets "--find /games/x" when the caller named a folder and a bare "--find"
        // otherwise.
        if (folder) {
            command.arguments.push_back(folder->string());
        }
        // The child has ended by the time its output is judged, so the status changes once,
        // straight to the final result.
        set_import_status(shared, search_result(run_captured(shared, command), folder));
    } catch (const std::exception& error) {
        // An exception ends as a normal status instead of leaving the worker function, so the
        // search does not appear to go on forever.
        logger()->error("the game search failed: {}", error.what());
        set_import_status(shared, not_found(folder));
    }
}

void run_import(const SetupShared& shared, fs::path game_folder) {
    try {
        const std::optional<PythonCommand> python = find_python(shared);
        if (!python) {
            set_import_status(shared, import_status::NoPython{});
            return;
        }
        // Evaluated first, import_exporter updates the status line by line while it runs; its
        // return value then replaces the last progress. The lists of problems and failed steps are
        // kept.
        set_import_status(shared, import_exporter(shared, *python, game_folder));
    } catch (const std::exception& error) {
        logger()->error("the import failed: {}", error.what());
        // Unlike a search, a failed import shows the exception's text to the player as well as
        // logging it.
        set_import_status(shared, import_status::Finished{std::string("the import failed: ") + error.what(), false});
    }
}

}  // namespace brickfire::setup
