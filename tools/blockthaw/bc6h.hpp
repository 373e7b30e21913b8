#pragma once
// BC6H (BPTC float) block decoding: pure computation, no I/O.

#include <array>
#include <cstddef>
#include <cstdint>

namespace blockthaw {

inline constexpr std::size_t block_bytes = 16;
inline constexpr std::size_t block_side = 4;

// Which half-float variant a block holds: BC6H_UF16 or BC6H_SF16.
enum class Signedness { unsigned_half, signed_half };

// The 16 pixels of one block as half-precision bit patterns: row-major, R, G, B per pixel.
using BlockHalves = std::array<std::uint16_t, 48>;

// Decodes the 16 bytes at block to half bit patterns; a reserved mode gives all zero.
BlockHalves decode_block_halves(const std::uint8_t* block, Signedness signedness);

// Decodes the 16 bytes at block into 4 rows of 4 RGB float pixels starting at out; consecutive rows
// start row_stride floats apart (row_stride >= 12). Writes exactly 12 floats per row.
void decode_block(const std::uint8_t* block, Signedness signedness, float* out, std::size_t row_stride);

}  // namespace blockthaw
