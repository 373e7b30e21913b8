/*
 * Runs child processes so that the import's state knows each one from just after its start until
 * just before it is reaped. run_captured shows the full path: start, record through TrackedChild,
 * read both outputs to their end, then finish.
 */
#include "src/import/tracked_child.hpp"

#include "src/import/exporter_lines.hpp"

namespace brickfire::setup {

namespace {

// Bytes of each output kept by `run_captured`: far more than any answer the program expects.
constexpr size_t captured_bytes = 64 * 1024;

LineSplitter::Sink keep_tail(std::string& text) {
    return [&text](std::string_view line) {
        text.append(line);
        text += '\n';
        // Cutting only past twice the limit, from over 128 KiB back to 64 KiB, spreads the cost of
        // moving the text over many lines.
        if (text.size() > 2 * captured_bytes) {
            text.erase(0, text.size() - captured_bytes);
        }
    };
}

void drop_last_line_end(std::string& text) {
    if (text.ends_with('\n')) {
        text.pop_back();
    }
}

}  // namespace

engine::Result<StartedChild> start_child_of(const SetupShared& shared, const ChildCommand& command) {
    // This only saves a needless start. A stop that arrives after the check is caught when
    // record_child signals the new child.
    if (is_stopping(shared)) {
        return engine::Error{"the import was stopped"};
    }
    return start_child(command);
}

TrackedChild::TrackedChild(const SetupShared& shared, StartedChild child, bool is_exporter)
    : shared_(shared), child_(std::move(child)) {
    (void)record_child(shared_, child_.pid, is_exporter);
}

TrackedChild::~TrackedChild() {
    if (!finished_) {
        // Closing the pipes first keeps the child from blocking on a full one; without the signal,
        // finish could wait for as long as the child cares to run.
        child_.output.reset();
        child_.errors.reset();
        stop_child_group(child_.pid);  // not reaped yet: the id is still ours
        (void)finish();
    }
}

bool TrackedChild::finish() {
    finished_ = true;
    const bool waited = wait_for_exit(child_.pid);
    forget_child(shared_, child_.pid);
    // The reap stands left of && so that it runs even when the wait failed.
    const bool success = reap_child(child_.pid) && waited;
    child_.output.reset();
    child_.errors.reset();
    return success;
}

engine::Result<CapturedRun> run_captured(const SetupShared& shared, const ChildCommand& command) {
    auto started = start_child_of(shared, command);
    if (!started) {
        return engine::Error{started.error()};
    }
    TrackedChild child(shared, std::move(started).value(), false);
    CapturedRun run;
    // Both pipes are read together, because a child that fills the unread one would block and
    // never close the other.
    read_lines_of_both(child.output(), keep_tail(run.output), child.errors(), keep_tail(run.errors));
    run.success = child.finish();
    drop_last_line_end(run.output);
    drop_last_line_end(run.errors);
    return run;
}

}  // namespace brickfire::setup
