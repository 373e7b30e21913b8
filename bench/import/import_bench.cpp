// An import as the import screen sees it: a fake exporter (a shell script standing in for the
// interpreter) writes 100,000 progress lines as fast as the pipe takes them, while the main
// thread copies the import's state in a tight loop, as a frame would, only far more often.
// Measured: the time from the start of the import until every line is classified and the import
// has finished, and the longest single copy of the state (the main thread's wait on the lock).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Durations of the state copies, in microseconds, as counters.
void report_copies(benchmark::State& state, std::vector<double>& copy_us) {
    std::sort(copy_us.begin(), copy_us.end());
    const auto at = [&copy_us](double share) { return copy_us[size_t(share * double(copy_us.size() - 1))]; };
    state.counters["copy_p50_us"] = at(0.5);
    state.counters["copy_p999_us"] = at(0.999);
    state.counters["copy_max_us"] = copy_us.back();
    state.counters["copies_over_1ms"] =
        double(copy_us.end() - std::upper_bound(copy_us.begin(), copy_us.end(), 1000.0));
    state.counters["copies"] = double(copy_us.size());
}

// Copies the state once, as the screen does each frame; false once the import has finished.
bool copy_state(const SetupShared& shared, std::vector<double>& copy_us, benchmark::State& state) {
    const Clock::time_point before = Clock::now();
    const SetupState copy = read_setup_state(shared);
    copy_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
    const auto* finished = std::get_if<import_status::Finished>(&copy.status);
    if (finished && (!finished->success || finished->message != "done: imported")) {
        state.SkipWithError("the import failed");
    }
    return finished == nullptr;
}

void BM_ImportOf100kProgressLines(benchmark::State& state) {
    engine::log::set_level(engine::log::Level::warn);
    static const FakeExporter fake;
    std::vector<double> copy_us;
    for (auto _ : state) {
        SetupShared shared;
        const Clock::time_point start = Clock::now();
        start_import(shared, fake.folder);
        while (copy_state(shared, copy_us, state)) {
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        stop_import_workers(std::chrono::seconds(10));
    }
    report_copies(state, copy_us);
    state.counters["lines_per_s"] =
        benchmark::Counter(double(progress_lines) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The same copies for as long, with no import running: what the machine's scheduling alone
// does to the copies' durations.
void BM_StateCopiesWithoutImport(benchmark::State& state) {
    std::vector<double> copy_us;
    for (auto _ : state) {
        SetupShared shared;
        const Clock::time_point start = Clock::now();
        while (Clock::now() - start < std::chrono::milliseconds(200)) {
            copy_state(shared, copy_us, state);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    report_copies(state, copy_us);
}

BENCHMARK(BM_ImportOf100kProgressLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StateCopiesWithoutImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
