#pragma once
// A whole image of BC6H tiles decoded into cropped RGB float pixels: pure computation, no I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tools/blockthaw/bc6h.hpp"

namespace blockthaw {

// Memory one decode needs for a WIDTH x HEIGHT image, in bytes.
struct ImageBytes {
    std::size_t padded;  // the image padded to whole 4 x 4 tiles, 12 bytes per pixel
    std::size_t output;  // WIDTH x HEIGHT pixels, 12 bytes each
};

// The byte sizes of both images; none when either cannot be represented as an object size.
std::optional<ImageBytes> image_bytes(std::uint64_t width, std::uint64_t height);

// Decodes the tiles of a width x height image from blocks (16 bytes each, row-major by tile) into
// out: width * 3 floats per row, rows top first, cropped to the image. out must hold
// image_bytes(width, height)->output zeroed bytes; tiles whose block is incomplete stay zero and
// bytes past the last tile are ignored.
void decode_image(std::span<const std::uint8_t> blocks, std::uint64_t width, std::uint64_t height,
                  Signedness signedness, float* out);

}  // namespace blockthaw
