#pragma once
// Children of the import's state: recorded in the state while they run, so that `kill_exporter`
// can stop them, and forgotten before they are reaped, so that it never signals an id that may
// already belong to another process.

#include <string>

#include "engine/base/result.hpp"
#include "src/import/child_process.hpp"
#include "src/import/setup_state.hpp"

namespace brickfire::setup {

// `start_child`, unless the state is stopping already.
engine::Result<StartedChild> start_child_of(const SetupShared& shared, const ChildCommand& command);

// A started child recorded in the state (as the import exporter when `is_exporter`). `finish`
// waits for it; a child never finished (an error unwound its reader) is stopped and waited for
// when this ends.
class TrackedChild {
public:
    TrackedChild(const SetupShared& shared, StartedChild child, bool is_exporter);
    ~TrackedChild();
    TrackedChild(const TrackedChild&) = delete;
    TrackedChild& operator=(const TrackedChild&) = delete;

    int output() const { return child_.output.get(); }
    int errors() const { return child_.errors.get(); }

    // Waits for the child to end, forgets it, reaps it and closes the pipes. True when it exited
    // normally with status 0. Call once.
    bool finish();

private:
    SetupShared shared_;
    StartedChild child_;
    bool finished_ = false;
};

// What a finished child wrote: the last 64 KiB of each output as text (lines decoded as in
// LineSplitter and joined by line feeds), and whether it exited normally with status 0.
struct CapturedRun {
    bool success = false;
    std::string output;
    std::string errors;
};

// Runs `command` to its end as a child of the state, reading both outputs. Fails with the reason
// when the program cannot be started.
engine::Result<CapturedRun> run_captured(const SetupShared& shared, const ChildCommand& command);

}  // namespace brickfire::setup
