#pragma once
// Runs a piece of a benchmark program in a process of its own, started afresh from the same
// program with glibc's default settings, so what it times meets a cold allocator and cold caches.

#include <span>

namespace bench::ecs {

// A named piece that returns the seconds it timed.
struct ColdRun {
    const char* name;
    double (*run)();
};

// In a process started by run_cold: runs the piece it names, prints its seconds and gives the
// exit status. Otherwise -1.
int serve_cold_run(int argc, char** argv, std::span<const ColdRun> runs);

// Starts the program afresh to run the named piece; its seconds, or -1 when it failed.
double run_cold(const char* name);

}  // namespace bench::ecs
