#pragma once
// The decoder's instruction-set paths. Internal: the public entry points pick the fastest one.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tools/blockthaw/bc6h.hpp"

namespace blockthaw::bc6h_detail {

enum class DecodePath {
    baseline,  // SSE2, every x86-64 processor
    avx2,      // AVX2 and F16C
};

// True when this processor can run path.
bool path_supported(DecodePath path);

// The fastest path this processor supports (decided once).
DecodePath fastest_path();

// Decodes count blocks that lie side by side in one tile row: block i goes to out + 12 * i, rows
// row_stride floats apart. path must be supported.
void decode_row(DecodePath path, Signedness signedness, const std::uint8_t* blocks, std::size_t count, float* out,
                std::size_t row_stride);

// The raw header fields of a block, before any sign extension or transform, indexed by Field
// (R0, G0, B0, R1, ...); all zero for a reserved mode. For inspecting the header layouts.
std::array<int, 12> header_fields(const std::uint8_t* block);

// The AVX2 path of decode_row.
void decode_row_avx2(Signedness signedness, const std::uint8_t* blocks, std::size_t count, float* out,
                     std::size_t row_stride);

}  // namespace blockthaw::bc6h_detail
