#pragma once
// What the import screen shows for a copy of the import's state: the texts, the buttons, the
// progress bar and the problem list. Kept apart from the nodes so that the whole table can be
// read and checked on its own.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/import/setup_state.hpp"

namespace brickfire::setup {

// The screen's buttons, by their code, in the order they stand on screen.
enum class SetupButton : uint8_t { Import = 0, Play = 1, ChooseFolder = 2, SearchAgain = 3 };

inline constexpr size_t setup_button_count = 4;
inline constexpr std::array<std::string_view, setup_button_count> setup_button_labels = {
    "Import", "Play", "Choose folder...", "Search again"};

struct SetupView {
    std::string status;
    std::string detail;
    std::array<bool, setup_button_count> buttons{};  // shown, by code
    bool bar_shown = false;
    float fill_percent = 0.0f;  // of the bar's width, 0 to 100
    std::string problems;       // one per line
    bool operator==(const SetupView&) const = default;
};

// A search or an import runs: no button is shown and presses and drops are ignored.
bool is_busy(const ImportStatus& status);

// The view of `state` (its status, problems and failed steps).
SetupView setup_view(const SetupState& state);

}  // namespace brickfire::setup
