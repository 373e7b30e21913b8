#pragma once
// The import's shared state: what the import screen shows, written by the worker threads that
// search for the game and run the exporter, copied by the screen once per frame. One mutex
// guards it; it is held only to copy, replace, classify one line or append, never while a child
// process starts or is waited for, a pipe read blocks or the folder chooser is open.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brickfire::setup {

namespace import_status {

struct Searching {
    bool operator==(const Searching&) const = default;
};
struct NoPython {
    bool operator==(const NoPython&) const = default;
};
struct NotFound {
    std::string detail;  // "" or "{} is not a Brickfire install." with the searched folder
    bool operator==(const NotFound&) const = default;
};
struct Found {
    std::filesystem::path game_folder;
    bool operator==(const Found&) const = default;
};
// The installed game changed since the last import.
struct Updated {
    std::filesystem::path game_folder;
    bool operator==(const Updated&) const = default;
};
// An import runs; the values of its last progress line.
struct Importing {
    std::string label;
    uint64_t done = 0;
    uint64_t total = 0;
    bool operator==(const Importing&) const = default;
};
struct Finished {
    std::string message;
    bool success = false;
    bool operator==(const Finished&) const = default;
};

}  // namespace import_status

// What the import screen shows. Starts as Searching.
using ImportStatus =
    std::variant<import_status::Searching, import_status::NoPython, import_status::NotFound, import_status::Found,
                 import_status::Updated, import_status::Importing, import_status::Finished>;

struct SetupState {
    std::vector<std::string> failed_steps;  // labels of steps that reported "FAILED" in this import
    std::vector<std::string> problems;      // problem messages collected in this import
    ImportStatus status;
    std::optional<pid_t> exporter_pid;  // the running import exporter, which leads its own process group
};

// `SetupState` with its lock and the children its threads run.
struct GuardedSetupState {
    std::mutex mutex;
    SetupState state;
    // Every other child a thread of this state runs (searches, probes, the folder chooser).
    std::vector<pid_t> children;
    // Set once by `kill_exporter`: children started afterwards are stopped as soon as recorded,
    // and a folder chooser closes.
    bool stopping = false;
};

// Resource of the import scene: the scene, its StopImportOnExit and every running worker thread
// hold a reference; the state lives until the last holder lets go.
struct SetupShared {
    std::shared_ptr<GuardedSetupState> state = std::make_shared<GuardedSetupState>();
};

// Resource of the import scene holding a second reference to the state. Ending it (destruction,
// or being replaced when the scene is built again) stops every child of the state first.
class StopImportOnExit {
public:
    StopImportOnExit() = default;
    explicit StopImportOnExit(const SetupShared& shared) : state_(shared.state) {}
    ~StopImportOnExit();
    StopImportOnExit(StopImportOnExit&& other) noexcept = default;
    StopImportOnExit& operator=(StopImportOnExit&& other) noexcept;
    StopImportOnExit(const StopImportOnExit&) = delete;
    StopImportOnExit& operator=(const StopImportOnExit&) = delete;

private:
    std::shared_ptr<GuardedSetupState> state_;
};

void set_import_status(const SetupShared& shared, ImportStatus status);
ImportStatus read_import_status(const SetupShared& shared);
// Status, failed steps and problems copied together.
SetupState read_setup_state(const SetupShared& shared);
// The same copy, or none when a worker holds the lock at this moment. Waiting for the lock can
// take milliseconds on a busy machine (the holder may lose the processor, and a thread woken from
// the wait must get one back), so what runs every frame copies this way and keeps the copy it
// has when there is none.
std::optional<SetupState> try_read_setup_state(const SetupShared& shared);

// Stops the process groups of the running import exporter and of every other child of the
// state with SIGTERM, and makes the state stop any child started later. Only ids not yet reaped
// are signalled: a waiting thread clears its child's id under the lock before reaping it.
void kill_exporter(const SetupShared& shared);

// Records a started child of the state's threads (the import exporter when `is_exporter`), or
// stops it at once when the state is stopping. Returns false in that case.
bool record_child(const SetupShared& shared, pid_t pid, bool is_exporter);
// Forgets an ended child, before it is reaped.
void forget_child(const SetupShared& shared, pid_t pid);
// True once `kill_exporter` ran.
bool is_stopping(const SetupShared& shared);

}  // namespace brickfire::setup
