#pragma once
// Screenshots: F12 saves the window into "screenshots/", and BKFR_AUTOSHOT runs the game
// unattended: input ignored, one screenshot at a chosen frame or time, then exit with a status
// that says whether the file was written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/app/app.hpp"
#include "engine/app/system.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/ecs/world.hpp"

namespace brickfire::screenshot {

// When the automated shot is taken: at `time` real seconds when given, else at frame `frame`.
struct AutoshotPlan {
    std::optional<float> time;
    uint32_t frame = 300;
};

// The plan from BKFR_AUTOSHOT_TIME (a finite 32-bit float) and BKFR_AUTOSHOT_FRAME (an unsigned
// decimal with an optional "+", at most 2^32 - 61 so that the exit frame exists; 300 otherwise).
AutoshotPlan autoshot_plan(const std::optional<std::string>& time_text, const std::optional<std::string>& frame_text);

// Why the BKFR_AUTOSHOT value cannot be a screenshot path; none when it can or is unset.
std::optional<std::string> autoshot_path_problem();

// Application-wide outcome of the automated shot; it outlives the scene that queued it.
struct AutoshotResult {
    enum class State : uint8_t { NotTaken, Pending, Written, Failed };
    State state = State::NotTaken;
    std::string reason;                                         // why it failed
    engine::ecs::Entity request = engine::ecs::Entity::none();  // the pending screenshot request
};

// "<folder>/shot-<n>.png" for the first n from `counter` on whose file does not exist yet;
// leaves `counter` one past it.
std::filesystem::path next_screenshot_path(const std::filesystem::path& folder, uint32_t& counter);

// Scene Update: F12 saves the window to the next unused "screenshots/shot-{}.png".
void save_screenshot(engine::Sys& sys);

// Scene Update: with BKFR_AUTOSHOT set, takes the automated shot and exits 60 frames later: 0
// when the file was written, else 1 with the reason logged. A shot captured but still being
// written by then is waited for; one never captured is not.
void auto_screenshot(engine::Sys& sys);

// Registers save_screenshot and auto_screenshot in the scene Update schedule, as every scene does.
void add_screenshot_systems(engine::ecs::World& world);

// Run condition: BKFR_AUTOSHOT is set.
bool autoshot_enabled(engine::Sys& sys);

// Engine PreUpdate after input collection: clears keys, mouse buttons, motion and scroll.
void reset_input_state(engine::Sys& sys);

// Registers reset_input_state in the engine's PreUpdate, after input collection and only while
// autoshot_enabled: automated runs ignore the player.
void screenshot_plugin(engine::app::App& app);

}  // namespace brickfire::screenshot
