#include "tools/blockthaw/image.hpp"

#include "tools/blockthaw/bc6h_paths.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace blockthaw {
namespace {

constexpr std::size_t pixel_bytes = 12;

std::optional<std::uint64_t> multiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

std::uint64_t tiles_across(std::uint64_t pixels) { return pixels / block_side + (pixels % block_side != 0); }

// Decodes a tile that the image's right or bottom edge cuts, keeping the pixels inside the image.
void decode_cut_tile(const std::uint8_t* block, Signedness signedness, float* out, std::size_t row_stride,
                     std::size_t columns, std::size_t rows) {
    float tile[block_side][block_side * 3];
    decode_block(block, signedness, tile[0], block_side * 3);
    for (std::size_t y = 0; y < rows; ++y) std::copy_n(tile[y], columns * 3, out + y * row_stride);
}

}  // namespace

std::optional<ImageBytes> image_bytes(std::uint64_t width, std::uint64_t height) {
    // Object sizes beyond PTRDIFF_MAX are not addressable as one array.
    constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max());
    const auto tiles = multiply(tiles_across(width), tiles_across(height));
    const auto padded = tiles ? multiply(*tiles, block_side * block_side * pixel_bytes) : std::nullopt;
    const auto pixels = multiply(width, height);
    const auto output = pixels ? multiply(*pixels, pixel_bytes) : std::nullopt;
    if (!padded || !output || *padded > limit || *output > limit) return std::nullopt;
    return ImageBytes{static_cast<std::size_t>(*padded), static_cast<std::size_t>(*output)};
}

void decode_image(std::span<const std::uint8_t> blocks, std::uint64_t width, std::uint64_t height,
                  Signedness signedness, float* out) {
    const std::size_t tiles_wide = tiles_across(width);
    const std::size_t tiles_high = tiles_across(height);
    const std::size_t row_stride = width * 3;
    const std::size_t present = blocks.size() / block_bytes;
    const auto path = bc6h_detail::fastest_path();
    // The walk stops at the last row of tiles that both the image and the input reach: an empty
    // image, or a short input, ends it at once.
    const std::size_t rows_filled = tiles_wide == 0 ? 0 : present / tiles_wide + (present % tiles_wide != 0);
    const std::size_t rows_walked = std::min(tiles_high, rows_filled);
    for (std::size_t ty = 0; ty < rows_walked; ++ty) {
        const std::size_t first = ty * tiles_wide;
        const std::size_t rows = std::min<std::size_t>(block_side, height - ty * block_side);
        const std::size_t count = std::min(tiles_wide, present - first);
        const std::uint8_t* row_blocks = blocks.data() + first * block_bytes;
        float* row = out + ty * block_side * row_stride;
        // Whole tiles go straight into the image; a tile the right or bottom edge cuts goes through a
        // scratch tile.
        const std::size_t whole = rows == block_side ? std::min<std::size_t>(count, width / block_side) : 0;
        bc6h_detail::decode_row(path, signedness, row_blocks, whole, row, row_stride);
        for (std::size_t tx = whole; tx < count; ++tx) {
            const std::size_t columns = std::min<std::size_t>(block_side, width - tx * block_side);
            decode_cut_tile(row_blocks + tx * block_bytes, signedness, row + tx * block_side * 3, row_stride, columns,
                            rows);
        }
    }
}

}  // namespace blockthaw
