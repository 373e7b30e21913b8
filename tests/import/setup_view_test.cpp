/*
 * Feeds import states to setup_view and compares the texts, buttons, bar and problem list it
 * derives from them. One parameterized suite walks the statuses with empty problem lists, the
 * other varies problems and failed steps and looks at the problem text alone. The states are built
 * in place, so no worker, window or exporter takes part. Expected strings are spelled out in full,
 * so a change of wording in the view has to be repeated here.
 */
#include "src/import/setup_view.hpp"

#include <string>

#include <gtest/gtest.h>

namespace brickfire::setup {
namespace {

namespace st = import_status;
using B = SetupButton;

// Ends the detail of both not-found cases: alone when the status has no message, after one space
// when it has one.
constexpr const char* hint =
    "Install \"Brickfire: PC Edition\" from Steam (it is free), then press Search again. Or choose (or drop on "
    "this window) the folder with \"Brickfire.exe\" in it.";
// Comes last in the problem text, after successful and failed imports alike, but only if there was
// something to list.
constexpr const char* note = "The October 2026 game version reads everything: see the README.";

// One status with all that the view must derive from it. The name becomes the test's suffix, so it
// has to be unique in its suite and made of letters and digits.
struct ViewCase {
    const char* name;
    ImportStatus status;
    std::string text;
    std::string detail;
    // The order is free, since shown() turns the list into one flag per button.
    std::vector<B> buttons;
    bool bar;
    float fill;
};

// Expands the list to the view's own form, one flag per button. Buttons left out stay false, so a
// case also proves that they are hidden.
std::array<bool, setup_button_count> shown(const std::vector<B>& buttons) {
    std::array<bool, setup_button_count> out{};
    for (const B button : buttons) {
        out[static_cast<size_t>(button)] = true;
    }
    return out;
}

class StatusView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(StatusView, ShowsTextsButtonsAndBar) {
    const ViewCase& c = GetParam();
    // Both lists are empty here, which is why the problem text must be empty for every status, a
    // failed import included.
    const SetupView view = setup_view(SetupState{{}, {}, c.status, std::nullopt});
    EXPECT_EQ(view.status, c.text);
    EXPECT_EQ(view.detail, c.detail);
    EXPECT_EQ(view.buttons, shown(c.buttons));
    EXPECT_EQ(view.bar_shown, c.bar);
    EXPECT_FLOAT_EQ(view.fill_percent, c.fill);
    EXPECT_EQ(view.problems, "");
    // Busy is worked out from the expected text instead of being stored per case. "Import
    // finished" and "Import failed" do not start with "Importing", so they count as idle.
    EXPECT_EQ(is_busy(c.status), c.text.starts_with("Looking") || c.text.starts_with("Importing"));
}

// The current step counts as still running, so the fill is (step - 1) / total: 4 of 8 gives 3 / 8
// = 37.5 and 8 of 8 gives 87.5. Step 0 stays at 0 instead of wrapping around, and a total of 0
// drops the counts from the text and leaves the bar empty. The lone byte \xff is not valid UTF-8,
// so the text shows U+FFFD in its place.
INSTANTIATE_TEST_SUITE_P(
    EveryStatus, StatusView,
    ::testing::Values(
        ViewCase{"Searching", st::Searching{}, "Looking for Brickfire...", "", {}, false, 0.0f},
        ViewCase{"NoPython",
                 st::NoPython{},
                 "Python 3 is needed for the import",
                 "Install python3 with your package manager, then press Search again.",
                 {B::SearchAgain},
                 false,
                 0.0f},
        ViewCase{"NotFoundAnywhere",
                 st::NotFound{""},
                 "Brickfire not found",
                 hint,
                 {B::ChooseFolder, B::SearchAgain},
                 false,
                 0.0f},
        ViewCase{"NotFoundInAFolder",
                 st::NotFound{"/media/usb is not a Brickfire install."},
                 "Brickfire not found",
                 std::string("/media/usb is not a Brickfire install. ") + hint,
                 {B::ChooseFolder, B::SearchAgain},
                 false,
                 0.0f},
        ViewCase{"Found",
                 st::Found{"/games/Brickfire Game"},
                 "Found Brickfire",
                 "/games/Brickfire Game\nImport only reads the game's files and takes a few minutes.",
                 {B::Import, B::ChooseFolder},
                 false,
                 0.0f},
        ViewCase{"Updated",
                 st::Updated{"/games/bf"},
                 "Brickfire was updated",
                 "/games/bf\nImport again so the rewrite uses the new version, or play with the files you have.",
                 {B::Import, B::Play},
                 false,
                 0.0f},
        ViewCase{"FolderNotUtf8",
                 st::Found{"/games/\xff"},
                 "Found Brickfire",
                 "/games/\xEF\xBF\xBD\nImport only reads the game's files and takes a few minutes.",
                 {B::Import, B::ChooseFolder},
                 false,
                 0.0f},
        ViewCase{"FourOfEight", st::Importing{"bots", 4, 8}, "Importing... 4 / 8", "bots", {}, true, 37.5f},
        ViewCase{"FirstOfEight", st::Importing{"maps", 1, 8}, "Importing... 1 / 8", "maps", {}, true, 0.0f},
        ViewCase{"NoneOfEight", st::Importing{"maps", 0, 8}, "Importing... 0 / 8", "maps", {}, true, 0.0f},
        ViewCase{"LastOfEight", st::Importing{"sounds", 8, 8}, "Importing... 8 / 8", "sounds", {}, true, 87.5f},
        // A line that counts past its total fills the bar once, not beyond its frame.
        ViewCase{"PastTheTotal", st::Importing{"extra", 12, 8}, "Importing... 12 / 8", "extra", {}, true, 100.0f},
        ViewCase{"HugeCounts",
                 st::Importing{"x", UINT64_MAX, 1},
                 "Importing... 18446744073709551615 / 1",
                 "x",
                 {},
                 true,
                 100.0f},
        ViewCase{"WithoutTotal", st::Importing{"starting", 0, 0}, "Importing...", "starting", {}, true, 0.0f},
        ViewCase{"Finished",
                 st::Finished{"done: 12 maps", true},
                 "Import finished",
                 "done: 12 maps",
                 {B::Play, B::ChooseFolder},
                 true,
                 100.0f},
        ViewCase{"Failed",
                 st::Finished{"Traceback: no space left", false},
                 "Import failed",
                 "Traceback: no space left",
                 {B::ChooseFolder, B::SearchAgain},
                 false,
                 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProblemCase {
    const char* name;
    ImportStatus status;
    std::vector<std::string> problems;
    std::vector<std::string> failed_steps;
    std::string text;
};

class ProblemList : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ProblemList, ListsProblemsSkippedStepsAndTheClosingNote) {
    const ProblemCase& c = GetParam();
    // SetupState takes the failed steps before the problems, the reverse of ProblemCase. Both are
    // lists of strings, so a swap would still compile.
    EXPECT_EQ(setup_view(SetupState{c.failed_steps, c.problems, c.status, std::nullopt}).problems, c.text);
}

// The text holds one line per problem in the given order, then one line joining the skipped steps
// with commas, then the note. Newlines only separate these parts, so none trails, and a finished
// import with nothing to list gets no note.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProblemList,
    ::testing::Values(
        ProblemCase{"FinishedClean", st::Finished{"ok", true}, {}, {}, ""},
        ProblemCase{"FinishedWithBoth",
                    st::Finished{"ok", true},
                    {"Might show a few wrong values: rockets"},
                    {"weapons"},
                    std::string("Might show a few wrong values: rockets\nSkipped: weapons\n") + note},
        ProblemCase{"FailedWithSkippedStepsOnly",
                    st::Finished{"boom", false},
                    {},
                    {"maps", "bots"},
                    std::string("Skipped: maps, bots\n") + note},
        // The note closes a finished import only.
        ProblemCase{
            "WhileImporting",
            st::Importing{"bots", 3, 5},
            {"Not readable in this game version: a", "Read anyway, adjusted to this game version: b"},
            {"maps"},
            "Not readable in this game version: a\nRead anyway, adjusted to this game version: b\nSkipped: maps"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brickfire::setup
