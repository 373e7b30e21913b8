/*
 * Keeps the import's status and the ids of its running children behind one mutex shared by the
 * screen and the worker threads. Recording a child and stopping all of them take the same lock, so
 * a child is either on record when the stop comes or is stopped as it is recorded.
 */
#include "src/import/setup_state.hpp"

#include <algorithm>

#include "src/import/child_process.hpp"

namespace brickfire::setup {

namespace {

void stop_all(GuardedSetupState& guarded) {
    // Signalled under the lock: a waiting thread clears an id under it before reaping, so every
    // id seen here still names our own child (alive or not yet reaped), never a reused one.
    std::lock_guard lock(guarded.mutex);
    // Nothing here resets this flag: a stopped state stays stopped, and a new import needs a fresh
    // one.
    guarded.stopping = true;
    if (guarded.state.exporter_pid) {
        stop_child_group(*guarded.state.exporter_pid);
        guarded.state.exporter_pid.reset();
    }
    // These ids stay listed until their own threads call forget_child, so a second stop signals
    // any child that is still recorded again.
    for (const pid_t child : guarded.children) {
        stop_child_group(child);
    }
}

// The exporter's id is left out, so no reader outside the lock can hold an id that has since been
// reaped.
SetupState copy_for_screen(const SetupState& state) {
    return SetupState{state.failed_steps, state.problems, state.status, std::nullopt};
}

}  // namespace

StopImportOnExit::~StopImportOnExit() {
    // A moved-from guard holds null and does nothing here, so moving a guard into place stops no
    // import.
    if (state_) {
        stop_all(*state_);
    }
}

StopImportOnExit& StopImportOnExit::operator=(StopImportOnExit&& other) noexcept {
    if (this != &other) {
        // Dropping the reference alone would stop nothing, because running workers hold references
        // of their own.
        if (state_) {
            stop_all(*state_);
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

void set_import_status(const SetupShared& shared, ImportStatus status) {
    std::lock_guard lock(shared.state->mutex);
    shared.state->state.status = std::move(status);
}

ImportStatus read_import_status(const SetupShared& shared) {
    std::lock_guard lock(shared.state->mutex);
    return shared.state->state.status;
}

SetupState read_setup_state(const SetupShared& shared) {
    std::lock_guard lock(shared.state->mutex);
    return copy_for_screen(shared.state->state);
}

std::optional<SetupState> try_read_setup_state(const SetupShared& shared) {
    std::unique_lock lock(shared.state->mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        return std::nullopt;
    }
    return copy_for_screen(shared.state->state);
}

void kill_exporter(const SetupShared& shared) { stop_all(*shared.state); }

bool record_child(const SetupShared& shared, pid_t pid, bool is_exporter) {
    std::lock_guard lock(shared.state->mutex);
    GuardedSetupState& guarded = *shared.state;
    // False does not mean the child is gone: it has only been signalled, and the caller must still
    // wait for it and reap it.
    if (guarded.stopping) {
        stop_child_group(pid);
        return false;
    }
    if (is_exporter) {
        guarded.state.exporter_pid = pid;
    } else {
        guarded.children.push_back(pid);
    }
    return true;
}

void forget_child(const SetupShared& shared, pid_t pid) {
    std::lock_guard lock(shared.state->mutex);
    GuardedSetupState& guarded = *shared.state;
    if (guarded.state.exporter_pid == pid) {
        guarded.state.exporter_pid.reset();
    }
    std::erase(guarded.children, pid);
}

bool is_stopping(const SetupShared& shared) {
    std::lock_guard lock(shared.state->mutex);
    return shared.state->stopping;
}

}  // namespace brickfire::setup
