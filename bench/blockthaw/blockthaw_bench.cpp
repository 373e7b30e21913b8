// Decode speed of a 4096 x 4096 image of random valid blocks of every mode, alone and as a whole
// run of the blockthaw binary (read, decode, write).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tools/blockthaw/image.hpp"

// Both benchmarks use the same random blocks, built once per process. decode_image decodes them in
// memory, once for each signedness, while whole_run writes them to a temporary file and starts the
// tool on it as a child process. Both report megapixels per second, so the difference shows what
// process start and file access add to decoding.
extern char** environ;

namespace {

constexpr std::uint64_t side = 4096;
constexpr double pixels = static_cast<double>(side * side);

// The mode codes of the 14 modes, with how many low bits each occupies.
constexpr std::array<std::pair<unsigned, unsigned>, 14> mode_codes{{{0x00, 2},
                                                                    {0x01, 2},
                                                                    {0x02, 5},
                                                                    {0x06, 5},
                                                                    {0x0A, 5},
                                                                    {0x0E, 5},
                                                                    {0x12, 5},
                                                                    {0x16, 5},
                                                                    {0x1A, 5},
                                                                    {0x1E, 5},
                                                                    {0x03, 5},
                                                                    {0x07, 5},
                                                                    {0x0B, 5},
                                                                    {0x0F, 5}}};

const std::vector<std::uint8_t>& random_blocks() {
    static const std::vector<std::uint8_t> blocks = [] {
        // The seed is fixed, so every run decodes the same blocks and timings can be compared.
        std::mt19937_64 random(20240611);
        std::vector<std::uint8_t> bytes(side * side);  // one byte per pixel: 16 per 4 x 4 block
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        for (std::size_t k = 0; k < bytes.size(); k += blockthaw::block_bytes) {
            // Picks each mode about equally often. Left to random bits, the two 2-bit codes would
            // each take a quarter of the blocks, and some blocks would carry 5-bit values that are
            // not in the table, such as 0x13.
            const auto [code, bits] = mode_codes[random() % mode_codes.size()];
            const unsigned mask = (1u << bits) - 1;
            // Replaces only the mode bits and keeps the random ones above them: 0xB7 with the
            // 5-bit code 0x0A becomes 0xA0 | 0x0A = 0xAA.
            bytes[k] = static_cast<std::uint8_t>((bytes[k] & ~mask) | code);
        }
        return bytes;
    }();
    return blocks;
}

void decode_image(benchmark::State& state) {
    const auto& blocks = random_blocks();
    const auto signedness = state.range(0) ? blockthaw::Signedness::signed_half : blockthaw::Signedness::unsigned_half;
    // Three floats per pixel, about 50 million in all. The vector fills them with zeros here, so
    // the first touch of that memory is not timed.
    std::vector<float> image(side * side * 3);
    for (auto _ : state) {
        blockthaw::decode_image(blocks, side, side, signedness, image.data());
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    // The value is the work of one iteration; the library multiplies it by the iterations and
    // divides by the time. At 100 ms per image, 16.8 megapixels give about 168 per second.
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(decode_image)->ArgName("signed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The real tool on a real file, timed from spawn to exit; OUT is either removed before each run
// (fresh) or left from the run before (overwritten).
void whole_run(benchmark::State& state) {
    const bool fresh_output = state.range(0) != 0;
    const auto folder = std::filesystem::temp_directory_path() / ("blockthaw_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string in = (folder / "in.bc6h").string();
    const std::string out = (folder / "out.rgb").string();
    const auto& blocks = random_blocks();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before any child reads it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(blocks.data()), blocks.size());
    // These strings are not const because argv needs char pointers into them, and they must
    // outlive the loop. The one dims string serves as both width and height.
    std::string exe = BLOCKTHAW_EXE;
    std::string dims = std::to_string(side);
    std::vector<char*> argv{
        exe.data(), const_cast<char*>(in.c_str()), const_cast<char*>(out.c_str()), dims.data(), dims.data(), nullptr};
    for (auto _ : state) {
        if (fresh_output) {
            state.PauseTiming();
            std::filesystem::remove(out);
            state.ResumeTiming();
        }
        pid_t pid;
        int status = 0;
        // The order of the tests matters: pid is set only if the spawn succeeded, and the exit
        // code means something only if the child exited normally. Waiting for the child also puts
        // its whole run inside the timing.
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("blockthaw run failed");
            // Leaves the loop rather than the function, so the temporary folder is still removed.
            break;
        }
    }
    std::filesystem::remove_all(folder);
    state.counters["Mpixel/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is needed because the work happens in the child, whose CPU time is not part of this
// thread's.
BENCHMARK(whole_run)
    ->ArgName("fresh_output")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
