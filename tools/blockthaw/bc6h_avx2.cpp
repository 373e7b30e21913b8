// The AVX2 + F16C decoding path: two palette colours per 256-bit vector and the hardware's exact
// half to float conversion. Compiled for those instructions function by function, so the rest of
// the program still runs on any x86-64 processor.

#include <immintrin.h>

#include "tools/blockthaw/bc6h_block.hpp"
#include "tools/blockthaw/bc6h_paths.hpp"

#define BLOCKTHAW_AVX2 __attribute__((target("avx2,f16c")))

namespace blockthaw::bc6h_detail {
namespace {

// Row 2g holds colours 4g and 4g+2, row 2g+1 colours 4g+1 and 4g+3, so that packing the two rows
// to 16 bits leaves colours 4g..4g+1 in the low half and 4g+2..4g+3 in the high half.
constexpr int paired8[8] = {0, 2, 1, 3, 4, 6, 5, 7};
constexpr int paired16[16] = {0, 2, 1, 3, 4, 6, 5, 7, 8, 10, 9, 11, 12, 14, 13, 15};
constexpr auto weight_rows3 = weight_rows<4, 16>(weights3, paired8);
constexpr auto weight_rows4 = weight_rows<8, 16>(weights4, paired16);

template <bool Signed>
BLOCKTHAW_AVX2 BLOCKTHAW_INLINE __m256i interpolate(__m256i pair, const std::int16_t* weights) {
    auto sum =
        reinterpret_cast<I32x8>(_mm256_madd_epi16(pair, _mm256_load_si256(reinterpret_cast<const __m256i*>(weights))));
    scale_to_halves<Signed, I32x8, U32x8>(sum);
    return reinterpret_cast<__m256i>(sum);
}

// Writes 4 * groups float colours (RGBx) interpolated between one region's endpoints.
template <bool Signed>
BLOCKTHAW_AVX2 BLOCKTHAW_INLINE void region_colours(__m128i pair, const std::int16_t (*rows)[16], int groups,
                                                    float (*colours)[4]) {
    const __m256i both = _mm256_broadcastsi128_si256(pair);
    for (int g = 0; g < groups; ++g) {
        const __m256i even = interpolate<Signed>(both, rows[2 * g]);
        const __m256i odd = interpolate<Signed>(both, rows[2 * g + 1]);
        const __m256i halves = _mm256_packus_epi32(even, odd);
        _mm256_store_ps(colours[4 * g], _mm256_cvtph_ps(_mm256_castsi256_si128(halves)));
        _mm256_store_ps(colours[4 * g + 2], _mm256_cvtph_ps(_mm256_extracti128_si256(halves, 1)));
    }
}

template <bool Signed>
BLOCKTHAW_AVX2 void decode_row_with(const std::uint8_t* blocks, std::size_t count, float* out, std::size_t row_stride) {
    for (std::size_t i = 0; i < count; ++i) {
        Endpoints e;
        read_block<Signed>(blocks + i * block_bytes, e);
        alignas(32) float colours[16][4];
        if (e.regions == 2) {
            region_colours<Signed>(e.pairs[0], weight_rows3.lanes, 2, colours);
            region_colours<Signed>(e.pairs[1], weight_rows3.lanes, 2, colours + 8);
        } else if (e.regions == 1) {
            region_colours<Signed>(e.pairs[0], weight_rows4.lanes, 4, colours);
        } else {
            for (auto& colour : colours) _mm_store_ps(colour, _mm_setzero_ps());
        }
        store_pixels(colours, e.selectors, out + i * block_side * 3, row_stride);
    }
}

}  // namespace

void decode_row_avx2(Signedness signedness, const std::uint8_t* blocks, std::size_t count, float* out,
                     std::size_t row_stride) {
    if (signedness == Signedness::signed_half) {
        decode_row_with<true>(blocks, count, out, row_stride);
    } else {
        decode_row_with<false>(blocks, count, out, row_stride);
    }
}

}  // namespace blockthaw::bc6h_detail
