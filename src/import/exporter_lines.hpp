#pragma once
// The exporter's output, line by line: splitting a pipe's bytes into text lines, and what each
// line of an import's standard output means for the import's state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "src/import/setup_state.hpp"

namespace brickfire::setup {

namespace exporter_line {

// "[N/T] label"
struct Progress {
    std::string label;
    uint64_t done = 0;
    uint64_t total = 0;
    bool operator==(const Progress&) const = default;
};
// "[setup] label"
struct SetupStep {
    std::string label;
    bool operator==(const SetupStep&) const = default;
};
// "done: ..." (the whole line)
struct Done {
    std::string message;
    bool operator==(const Done&) const = default;
};
// "adjusted: x", "unsure: x", "unreadable: x", as the message shown to the player
struct Problem {
    std::string message;
    bool operator==(const Problem&) const = default;
};
// "FAILED ..."
struct Failed {
    bool operator==(const Failed&) const = default;
};
struct Ignored {
    bool operator==(const Ignored&) const = default;
};

}  // namespace exporter_line

using ExporterLine = std::variant<exporter_line::Progress, exporter_line::SetupStep, exporter_line::Done,
                                  exporter_line::Problem, exporter_line::Failed, exporter_line::Ignored>;

// What one line of the import's standard output says. `line` is trimmed of white space here.
ExporterLine parse_exporter_line(std::string_view line);

// Applies one line of the import's standard output to the state (taking the lock once), or to
// `done_message`, which belongs to the running import.
void classify_exporter_line(const SetupShared& shared, std::string_view line, std::string& done_message);

// Cuts a byte stream into lines: a line ends at a line feed, which is dropped with a carriage
// return before it. Lines are decoded as UTF-8, each invalid sequence becoming U+FFFD, and cut at
// `max_line_bytes` bytes (the rest up to the line end is dropped), so no output can make a line
// grow without bound. A last line without a line feed is given by `finish`.
class LineSplitter {
public:
    using Sink = std::function<void(std::string_view)>;

    static constexpr size_t max_line_bytes = 64 * 1024;

    explicit LineSplitter(Sink sink) : sink_(std::move(sink)) {}

    void feed(std::string_view bytes);
    void finish();

private:
    void emit();

    Sink sink_;
    std::string line_;
    bool overlong_ = false;
};

// Reads both pipes to their ends through 8192-byte buffers, at once, so the writer never blocks on
// a full one while the other is read; each line goes to its pipe's sink (see LineSplitter). A read
// error other than an interruption ends the reading of that pipe.
void read_lines_of_both(int output, const LineSplitter::Sink& output_sink, int errors,
                        const LineSplitter::Sink& errors_sink);

// Sink of an error output that keeps its last line whose trimmed form is not empty, untrimmed, in
// `kept` (left empty when there is none).
LineSplitter::Sink last_stderr_line(std::string& kept);

}  // namespace brickfire::setup
