// libFuzzer target: any 16 bytes decode without a crash or a stray write, and every path agrees.
// The bytes after the first block choose a small image size for the image walk.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tools/blockthaw/bc6h.hpp"
#include "tools/blockthaw/bc6h_paths.hpp"
#include "tools/blockthaw/image.hpp"

namespace {

using blockthaw::Signedness;
using blockthaw::bc6h_detail::DecodePath;

void check_block(const std::uint8_t* block, Signedness signedness) {
    blockthaw::decode_block_halves(block, signedness);
    // Exactly 48 floats on the heap, so that any write past a row of 12 is caught.
    auto baseline = std::make_unique<float[]>(48);
    blockthaw::bc6h_detail::decode_row(DecodePath::baseline, signedness, block, 1, baseline.get(), 12);
    if (blockthaw::bc6h_detail::path_supported(DecodePath::avx2)) {
        auto avx2 = std::make_unique<float[]>(48);
        blockthaw::bc6h_detail::decode_row(DecodePath::avx2, signedness, block, 1, avx2.get(), 12);
        if (std::memcmp(baseline.get(), avx2.get(), 48 * sizeof(float)) != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < blockthaw::block_bytes) return 0;
    std::uint8_t block[blockthaw::block_bytes];
    std::memcpy(block, data, sizeof block);
    check_block(block, Signedness::unsigned_half);
    check_block(block, Signedness::signed_half);
    if (size >= blockthaw::block_bytes + 2) {
        const std::uint64_t width = data[16] % 13;
        const std::uint64_t height = data[17] % 13;
        const auto bytes = blockthaw::image_bytes(width, height);
        if (!bytes) std::abort();
        auto image = std::make_unique<float[]>(bytes->output / sizeof(float));
        blockthaw::decode_image({data, size}, width, height, Signedness::unsigned_half, image.get());
    }
    return 0;
}
