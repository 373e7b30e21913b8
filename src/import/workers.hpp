#pragma once
// The import's worker threads belong to the program: each is recorded here with the state whose
// children it runs, finished threads are joined as new ones start, and at exit the children of
// every running worker are stopped, so that their waits return, and the workers are joined.

#include <chrono>
#include <functional>

#include "engine/app/app.hpp"
#include "engine/base/result.hpp"
#include "src/import/setup_state.hpp"

namespace brickfire::setup {

// Runs `body` on a new thread of the program. `shared` is the state whose children `body` runs.
// An exception leaving `body` is logged. Fails with the reason when no thread could be started.
engine::Status start_worker(const SetupShared& shared, std::function<void()> body);

// Stops the children of every state with a running worker (`kill_exporter`), waits up to `bound`
// for the workers to end and joins them. False when some are still running after `bound`.
bool stop_import_workers(std::chrono::milliseconds bound);

// Application-wide resource: when the program ends (the world is destroyed), stops and joins the
// import's workers. Should some not end within two seconds, the process ends at once, before
// anything they may still use is torn down.
class StopImportWorkersOnExit {
public:
    StopImportWorkersOnExit() = default;
    ~StopImportWorkersOnExit();
    StopImportWorkersOnExit(StopImportWorkersOnExit&& other) noexcept : armed_(other.armed_) { other.armed_ = false; }
    StopImportWorkersOnExit& operator=(StopImportWorkersOnExit&& other) noexcept;

private:
    bool armed_ = true;
};

// The import's application-wide part: StopImportWorkersOnExit.
void setup_plugin_build(engine::app::App& app);

}  // namespace brickfire::setup
