/*
 * Turns a copy of the import's state into the texts, buttons and bar of the screen, using no nodes
 * and no lock. setup_view starts from an empty SetupView and StatusView fills in only what the
 * current status needs, so the rest stays empty, hidden or zero. The problem list is built
 * separately, because it combines collected problems and failed steps with the status.
 */
#include "src/import/setup_view.hpp"

#include <algorithm>

#include "engine/base/utf8.hpp"
#include "src/import/game_check.hpp"

namespace brickfire::setup {

namespace {

namespace st = import_status;

constexpr std::string_view not_found_hint =
    "Install \"Brickfire: PC Edition\" from Steam (it is free), then press Search again. Or choose (or drop on "
    "this window) the folder with \"Brickfire.exe\" in it.";
constexpr std::string_view version_note = "The October 2026 game version reads everything: see the README.";

using Buttons = std::array<bool, setup_button_count>;

// Sets one flag per listed button, by code: Import and ChooseFolder give true, false, true, false.
Buttons buttons(std::initializer_list<SetupButton> shown) {
    Buttons out{};
    for (const SetupButton button : shown) {
        out[static_cast<size_t>(button)] = true;
    }
    return out;
}

// A path can hold bytes that are not valid UTF-8, so this text is for reading only and must not be
// turned back into a path.
std::string display(const std::filesystem::path& path) { return engine::lossy_utf8(path.string()); }

// The bar's fill for a progress line of `done` of `total` steps: the steps before the current one
// are complete. A line that counts past its total still fills the bar only once.
float fill_percent(uint64_t done, uint64_t total) {
    // The test for 0 keeps the unsigned subtraction from wrapping. Step 3 of 8 gives 2 / 8, or 25
    // percent; step 8 of 8 gives 87.5, as the last step is still running; step 12 of 8 gives
    // 137.5, cut to 100. The total must not be 0, which the caller checks.
    const float complete = static_cast<float>(done == 0 ? 0 : done - 1);
    return std::clamp(complete / static_cast<float>(total) * 100.0f, 0.0f, 100.0f);
}

// std::visit needs a call for each alternative, so a status added to ImportStatus does not compile
// until it is handled here.
struct StatusView {
    SetupView& view;

    void operator()(const st::Searching&) const { view.status = "Looking for Brickfire..."; }
    void operator()(const st::NoPython&) const {
        view.status = "Python 3 is needed for the import";
        view.detail = "Install python3 with your package manager, then press Search again.";
        view.buttons = buttons({SetupButton::SearchAgain});
    }
    void operator()(const st::NotFound& s) const {
        view.status = "Brickfire not found";
        // With an empty detail the joined text starts with a space, which the trim removes. The
        // result is copied into a string while the joined temporary still exists.
        view.detail = std::string(trim_unicode(s.detail + " " + std::string(not_found_hint)));
        view.buttons = buttons({SetupButton::ChooseFolder, SetupButton::SearchAgain});
    }
    void operator()(const st::Found& s) const {
        view.status = "Found Brickfire";
        view.detail = display(s.game_folder) + "\nImport only reads the game's files and takes a few minutes.";
        view.buttons = buttons({SetupButton::Import, SetupButton::ChooseFolder});
    }
    void operator()(const st::Updated& s) const {
        view.status = "Brickfire was updated";
        view.detail = display(s.game_folder) +
                      "\nImport again so the rewrite uses the new version, or play with the files you have.";
        view.buttons = buttons({SetupButton::Import, SetupButton::Play});
    }
    void operator()(const st::Importing& s) const {
        view.detail = s.label;
        view.bar_shown = true;
        // Without a total there is nothing to divide by, so the bar shows empty and the status has
        // no count.
        if (s.total > 0) {
            view.status = "Importing... " + std::to_string(s.done) + " / " + std::to_string(s.total);
            view.fill_percent = fill_percent(s.done, s.total);
        } else {
            view.status = "Importing...";
        }
    }
    void operator()(const st::Finished& s) const {
        view.detail = s.message;
        if (s.success) {
            view.status = "Import finished";
            view.buttons = buttons({SetupButton::Play, SetupButton::ChooseFolder});
            view.bar_shown = true;
            view.fill_percent = 100.0f;
        } else {
            // A failed import offers neither Import nor Play: the player has to choose a folder or
            // search again first.
            view.status = "Import failed";
            view.buttons = buttons({SetupButton::ChooseFolder, SetupButton::SearchAgain});
        }
    }
};

// Problems come first, one per line, then all failed steps on a single line: problem "a" with
// failed steps "b" and "c" gives "a", then "Skipped: b, c".
std::string problem_list(const SetupState& state) {
    std::vector<std::string> lines = state.problems;
    if (!state.failed_steps.empty()) {
        std::string skipped = "Skipped: ";
        for (size_t i = 0; i < state.failed_steps.size(); ++i) {
            skipped += (i > 0 ? ", " : "") + state.failed_steps[i];
        }
        lines.push_back(std::move(skipped));
    }
    // The note waits for the end of the import, successful or not, and is left out when there is
    // nothing to explain.
    if (!lines.empty() && std::holds_alternative<st::Finished>(state.status)) {
        lines.emplace_back(version_note);
    }
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i > 0 ? "\n" : "") + lines[i];
    }
    return text;
}

}  // namespace

bool is_busy(const ImportStatus& status) {
    return std::holds_alternative<st::Searching>(status) || std::holds_alternative<st::Importing>(status);
}

SetupView setup_view(const SetupState& state) {
    SetupView view;
    std::visit(StatusView{view}, state.status);
    view.problems = problem_list(state);
    return view;
}

}  // namespace brickfire::setup
