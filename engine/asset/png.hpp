#pragma once
// PNG reading and writing through libspng. Input is untrusted: sizes are bounded before any
// pixel memory is taken, and every failure comes back as a reason, never a crash.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "engine/asset/image.hpp"
#include "engine/base/result.hpp"

namespace engine::asset {

struct PngDecodeOptions {
    bool keep_grey = false;            // 8-bit grey without transparency decodes to R8 instead of RGBA8
    uint32_t max_side = 16384;         // pixels, per side
    uint64_t max_pixels = 1ull << 26;  // width x height; bounds the decoded size to 256 MiB
};

struct PngSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// The picture's size as its header gives it, checked against the limits, without decoding it.
// Pictures of other formats (JPEG, KTX2, ...) are refused naming their format, here and below.
Result<PngSize> read_png_size(std::span<const uint8_t> file, const PngDecodeOptions& options = {});

// Decodes any PNG (palette, grey, 1..16-bit, with or without alpha) to RGBA8, or to R8 for grey
// pictures when asked. The image comes back sRGB with the default sampler. A file whose chunks
// after the image are damaged or cut short is refused.
Result<Image> decode_png(std::span<const uint8_t> file, const PngDecodeOptions& options = {});

// Encodes a 2D RGBA8 or R8 image as an 8-bit PNG file.
Result<std::vector<uint8_t>> encode_png(const Image& image);

// Encodes `image` and replaces the file at `path` with it.
Status save_png(const std::filesystem::path& path, const Image& image);

}  // namespace engine::asset
