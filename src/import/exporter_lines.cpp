/*
 * Turns the exporter's two output pipes into lines and the lines into import state.
 * read_lines_of_both polls the pipes and feeds each one's bytes to its own LineSplitter, which
 * calls a sink per line. For standard output the sink can be classify_exporter_line, which parses
 * without the lock and then applies the result under it; for the error output, last_stderr_line
 * supplies a sink that remembers one line. Progress lines replace the status, while problems and
 * failed steps pile up.
 */
#include "src/import/exporter_lines.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "engine/base/utf8.hpp"
#include "src/import/game_check.hpp"

namespace brickfire::setup {

namespace {

// Limits one read, not one line: a longer line is put together by LineSplitter over several reads.
constexpr size_t read_buffer_bytes = 8192;

// The problem prefixes, each with its single space, and the text shown before the rest.
struct ProblemPrefix {
    std::string_view prefix;
    std::string_view shown;
};
// The space belongs to the match, so "adjusted:" with nothing after it is ignored. "unsure: speed"
// becomes "Might show a few wrong values: speed".
constexpr ProblemPrefix problem_prefixes[] = {
    {"adjusted: ", "Read anyway, adjusted to this game version: "},
    {"unsure: ", "Might show a few wrong values: "},
    {"unreadable: ", "Not readable in this game version: "},
};

// "[inner] label": the bracket must open the line and close before a space.
std::optional<ExporterLine> parse_bracket_form(std::string_view line) {
    if (!line.starts_with('[')) {
        return std::nullopt;
    }
    // For "[3/12] sounds" the bracket closes at index 5, so inner is "3/12" and the label starts
    // at index 7. The first "] " counts, so a label may contain brackets of its own.
    const size_t close = line.find("] ");
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view inner = line.substr(1, close - 1);
    std::string label(line.substr(close + 2));
    if (inner == "setup") {
        return exporter_line::SetupStep{std::move(label)};
    }
    const size_t slash = inner.find('/');
    if (slash == std::string_view::npos) {
        // Not an error: the caller goes on to its other prefixes, and such a line ends up ignored.
        return std::nullopt;
    }
    const std::optional<uint64_t> done = parse_u64_decimal(inner.substr(0, slash));
    const std::optional<uint64_t> total = parse_u64_decimal(inner.substr(slash + 1));
    if (!done || !total) {
        return std::nullopt;
    }
    return exporter_line::Progress{std::move(label), *done, *total};
}

// Applies a parsed line; the caller holds the lock.
void apply(SetupState& state, ExporterLine&& parsed, std::string& done_message) {
    namespace line = exporter_line;
    if (auto* progress = std::get_if<line::Progress>(&parsed)) {
        state.status = import_status::Importing{std::move(progress->label), progress->done, progress->total};
    } else if (auto* step = std::get_if<line::SetupStep>(&parsed)) {
        // Setup steps carry no count, so both numbers are zero.
        state.status = import_status::Importing{std::move(step->label), 0, 0};
    } else if (auto* done = std::get_if<line::Done>(&parsed)) {
        done_message = std::move(done->message);
    } else if (auto* problem = std::get_if<line::Problem>(&parsed)) {
        state.problems.push_back(std::move(problem->message));
    } else if (std::holds_alternative<line::Failed>(parsed)) {
        // A failure line names no step itself; it is charged to the label shown at that moment.
        // "[3/12] sounds" followed by "FAILED" records "sounds", so lines must be applied in the
        // order they arrive.
        if (const auto* importing = std::get_if<import_status::Importing>(&state.status)) {
            state.failed_steps.push_back(importing->label);
        }
    }
}

// Reads what `fd` has; false at its end or on an error.
bool read_some(int fd, LineSplitter& splitter) {
    // One successful read per call: a second could block on an empty pipe while the other one
    // fills up.
    char buffer[read_buffer_bytes];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            splitter.feed(std::string_view(buffer, static_cast<size_t>(n)));
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

}  // namespace

ExporterLine parse_exporter_line(std::string_view untrimmed) {
    const std::string_view line = trim_unicode(untrimmed);
    // Trimming comes first, so indented lines match too, and a bracket with no label after it
    // loses its space and is ignored.
    if (auto bracket = parse_bracket_form(line)) {
        return std::move(*bracket);
    }
    if (line.starts_with("done:")) {
        return exporter_line::Done{std::string(line)};
    }
    for (const ProblemPrefix& problem : problem_prefixes) {
        if (line.starts_with(problem.prefix)) {
            return exporter_line::Problem{std::string(problem.shown) + std::string(line.substr(problem.prefix.size()))};
        }
    }
    if (line.starts_with("FAILED")) {
        return exporter_line::Failed{};
    }
    return exporter_line::Ignored{};
}

void classify_exporter_line(const SetupShared& shared, std::string_view line, std::string& done_message) {
    // Parsed before locking: the lock covers only the change itself.
    ExporterLine parsed = parse_exporter_line(line);
    // Lines without meaning return before the lock, so chatty output does not hold up readers of
    // the state.
    if (std::holds_alternative<exporter_line::Ignored>(parsed)) {
        return;
    }
    std::lock_guard lock(shared.state->mutex);
    apply(shared.state->state, std::move(parsed), done_message);
}

void LineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        // Cannot wrap around, because at most `room` bytes are ever appended and line_ never
        // exceeds the limit. For a line of 70000 bytes, 65536 are kept and 4464 dropped.
        const size_t room = max_line_bytes - line_.size();
        line_.append(piece.substr(0, room));
        // Stays set until the line ends, since a long line may arrive in many pieces.
        overlong_ = overlong_ || piece.size() > room;
        if (end == std::string_view::npos) {
            return;
        }
        emit();
        bytes.remove_prefix(end + 1);
    }
}

void LineSplitter::finish() {
    // Output that ended with a line feed leaves nothing here, so no extra empty line is given.
    if (!line_.empty() || overlong_) {
        emit();
    }
}

void LineSplitter::emit() {
    // In a cut line the last byte kept is not the one before the line feed, so a carriage return
    // there is left alone.
    if (!overlong_ && line_.ends_with('\r')) {
        line_.pop_back();
    }
    // Decoding waits for the whole line, so a character split between two reads is still decoded
    // as one.
    sink_(engine::lossy_utf8(line_));
    line_.clear();
    overlong_ = false;
}

void read_lines_of_both(int output, const LineSplitter::Sink& output_sink, int errors,
                        const LineSplitter::Sink& errors_sink) {
    LineSplitter splitters[2] = {LineSplitter(output_sink), LineSplitter(errors_sink)};
    pollfd pipes[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (::poll(pipes, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up,
            // and the read then returns 0 and retires it.
            if (pipes[i].fd >= 0 && pipes[i].revents != 0 && !read_some(pipes[i].fd, splitters[i])) {
                pipes[i].fd = -1;  // poll skips negative entries
                --open_pipes;
            }
        }
    }
    // Also reached when poll itself fails, so text received before that is still handed on.
    splitters[0].finish();
    splitters[1].finish();
}

LineSplitter::Sink last_stderr_line(std::string& kept) {
    // Holds a reference, so `kept` must outlive the sink; the line itself is copied into it.
    return [&kept](std::string_view line) {
        if (!trim_unicode(line).empty()) {
            kept = line;
        }
    };
}

}  // namespace brickfire::setup
