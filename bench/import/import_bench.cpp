// An import as the import screen sees it: a fake exporter (a shell script standing in for the
// interpreter) writes 100,000 progress lines as fast as the pipe takes them, while the main
// thread copies the import's state in a tight loop, as a frame would, only far more often.
// Measured: the time from the start of the import until every line is classified and the import
// has finished, and how long each copy keeps the main thread. A copy during which the thread
// blocked (a voluntary context switch; when it waits for the lock, the lock was held by the
// worker) is told apart from one during which it lost the processor (the machine's scheduling).
// The frame's way of copying never waits for the lock; the waiting way shows what it would cost.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_runs.hpp"
#include "src/import/workers.hpp"

namespace {

namespace fs = std::filesystem;
using namespace brickfire::setup;
using Clock = std::chrono::steady_clock;

constexpr int progress_lines = 100000;

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The exporter folder with the fake interpreter; the process's exporter folder from now on.
fs::path make_fake_exporter_folder() {
    std::string pattern = (fs::temp_directory_path() / "bkfr-bench-exporter-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    const fs::path exporter = pattern;
    std::string lines;
    for (int i = 1; i <= progress_lines; ++i) {
        lines += "[" + std::to_string(i) + "/" + std::to_string(progress_lines) + "] step " + std::to_string(i) + "\n";
    }
    write(exporter / "lines.txt", lines + "done: imported\n");
    write(exporter / "scripts" / "setup.py", "");
    const fs::path python = exporter / "python" / "bin" / "python3";
    write(python,
          "#!/bin/sh\nif [ \"$1\" = --version ]; then echo 'Python 3.11.2'; exit 0; fi\nexec /bin/cat lines.txt\n");
    fs::permissions(python, fs::perms::owner_all);
    brickfire::env::set("BKFR_RE", exporter.string());
    return exporter;
}

struct FakeExporter {
    fs::path folder = make_fake_exporter_folder();
    ~FakeExporter() { fs::remove_all(folder); }
};

long context_switches(bool voluntary) {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return voluntary ? usage.ru_nvcsw : usage.ru_nivcsw;
}

// Durations of the main thread's copies of the state (microseconds): all of them, and those
// during which the thread blocked or was preempted.
struct Copies {
    std::vector<double> all_us;
    std::vector<double> blocked_us;
    std::vector<double> preempted_us;
    double kept = 0;  // frames that kept their copy: the lock was held

    static double longest(const std::vector<double>& durations) {
        return durations.empty() ? 0.0 : *std::max_element(durations.begin(), durations.end());
    }

    void report(benchmark::State& state) {
        std::sort(all_us.begin(), all_us.end());
        state.counters["copies"] = double(all_us.size());
        state.counters["copy_p50_us"] = all_us[all_us.size() / 2];
        state.counters["copy_p999_us"] = all_us[size_t(0.999 * double(all_us.size() - 1))];
        state.counters["blocked_copies"] = double(blocked_us.size());
        state.counters["blocked_copy_max_us"] = longest(blocked_us);
        state.counters["preempted_copies"] = double(preempted_us.size());
        state.counters["preempted_copy_max_us"] = longest(preempted_us);
        state.counters["frames_kept_copy"] = kept;
    }
};

// How the main thread copies the state: as a frame does (only when the lock is free, else it
// keeps its copy), or waiting for the lock.
enum class Copy { Frame, Waiting };

// Copies the state once; false once the import has finished.
bool copy_state(const SetupShared& shared, Copy how, Copies& copies, benchmark::State& state) {
    const long blocked = context_switches(true);
    const long preempted = context_switches(false);
    const Clock::time_point before = Clock::now();
    const std::optional<SetupState> copy = how == Copy::Frame ? try_read_setup_state(shared) : read_setup_state(shared);
    const double duration_us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
    copies.all_us.push_back(duration_us);
    if (context_switches(true) != blocked) {
        copies.blocked_us.push_back(duration_us);
    }
    if (context_switches(false) != preempted) {
        copies.preempted_us.push_back(duration_us);
    }
    if (!copy) {
        copies.kept += 1;
        return true;
    }
    const auto* finished = std::get_if<import_status::Finished>(&copy->status);
    if (finished && (!finished->success || finished->message != "done: imported")) {
        state.SkipWithError("the import failed");
    }
    return finished == nullptr;
}

void BM_ImportOf100kProgressLines(benchmark::State& state, Copy how) {
    engine::log::set_level(engine::log::Level::warn);
    static const FakeExporter fake;
    Copies copies;
    for (auto _ : state) {
        SetupShared shared;
        const Clock::time_point start = Clock::now();
        start_import(shared, fake.folder);
        while (copy_state(shared, how, copies, state)) {
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        stop_import_workers(std::chrono::seconds(10));
    }
    copies.report(state);
    state.counters["lines_per_s"] =
        benchmark::Counter(double(progress_lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same copies for as long, with no import running: what the machine's scheduling alone
// does to them.
void BM_StateCopiesWithoutImport(benchmark::State& state) {
    Copies copies;
    for (auto _ : state) {
        SetupShared shared;
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(200)) {
            copy_state(shared, Copy::Frame, copies, state);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    copies.report(state);
}

BENCHMARK_CAPTURE(BM_ImportOf100kProgressLines, frame_copies, Copy::Frame)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ImportOf100kProgressLines, waiting_copies, Copy::Waiting)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_StateCopiesWithoutImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
