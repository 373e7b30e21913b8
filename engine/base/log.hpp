#pragma once
// Logging: one spdlog logger per target ("engine::app", "brickfire::armory"), created on first
// use and shared afterwards. All loggers write to the same sinks, so a test can record every line.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace engine::log {

using Level = spdlog::level::level_enum;

// The logger of a target; thread-safe, never null.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Level of every logger, present and future. Default: info, or BKFR_LOG (trace/debug/info/warn/error).
void set_level(Level level);

// One recorded log line.
struct Record {
    std::string target;
    Level level;
    std::string text;
};

// While alive, records every line logged by any logger (in addition to the normal output).
// Meant for tests: log lines are part of the behaviour. Captures nest; each sees all lines.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Record> records() const;
    // True when some line at `level` contains `needle`.
    bool contains(Level level, std::string_view needle) const;
    // Number of lines at `level` or above.
    size_t count_at_least(Level level) const;
    void clear();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine::log
