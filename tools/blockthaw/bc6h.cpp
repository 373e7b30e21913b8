/*
 * Decodes BC6H blocks with 128-bit vectors and chooses between that baseline and the AVX2 path.
 * For each block, read_block yields endpoints and selectors, palette_halves interpolates 16
 * colours, and each pixel's selector picks one of them. decode_row runs the path it is given
 * without checking the processor, so callers passing avx2 need path_supported to have returned
 * true first.
 */
#include "tools/blockthaw/bc6h.hpp"

#include <cpuid.h>

#include <algorithm>

#include "tools/blockthaw/bc6h_block.hpp"
#include "tools/blockthaw/bc6h_paths.hpp"

namespace blockthaw {
namespace bc6h_detail {
namespace {

constexpr int in_order8[8] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int in_order16[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// With 8 lanes a row holds a single colour, so in-order tables make row i the weights of palette
// colour i.
constexpr auto weight_rows3 = weight_rows<8, 8>(weights3, in_order8);
constexpr auto weight_rows4 = weight_rows<16, 8>(weights4, in_order16);

// The multiply-add gives a * (64 - w) + b * w per channel. Unsigned example with b = 0xFFFF and w
// = 64: b is stored as 32767, the sum is 2097088, restoring the bias and rounding gives 65535, and
// 65535 * 31 >> 6 is 0x7BFF, the largest finite half.
template <bool Signed>
BLOCKTHAW_INLINE __m128i interpolate(__m128i pair, const std::int16_t* weights) {
    auto sum = reinterpret_cast<I32x4>(_mm_madd_epi16(pair, _mm_load_si128(reinterpret_cast<const __m128i*>(weights))));
    scale_to_halves<Signed, I32x4, U32x4>(sum);
    return reinterpret_cast<__m128i>(sum);
}

// The block's 16 palette colours as half bit patterns in the low 16 bits of lanes R, G, B.
template <bool Signed>
BLOCKTHAW_INLINE void palette_halves(const Endpoints& e, __m128i (&colours)[16]) {
    if (e.regions == 2) {
        // Region 1 fills colours 8 to 15 because two-region selectors carry the region in their
        // fourth bit.
        for (int i = 0; i < 8; ++i) {
            colours[i] = interpolate<Signed>(e.pairs[0], weight_rows3.lanes[i]);
            colours[i + 8] = interpolate<Signed>(e.pairs[1], weight_rows3.lanes[i]);
        }
    } else if (e.regions == 1) {
        for (int i = 0; i < 16; ++i) colours[i] = interpolate<Signed>(e.pairs[0], weight_rows4.lanes[i]);
    } else {
        // A reserved mode leaves the endpoint pairs unset, so they must not be read here.
        for (__m128i& c : colours) c = _mm_setzero_si128();
    }
}

// Exact half to float conversion of half bit patterns held in the low 16 bits of each lane.
BLOCKTHAW_INLINE __m128 halves_to_floats(__m128i halves) {
    const __m128i magnitude = _mm_and_si128(halves, _mm_set1_epi32(0x7FFF));
    // Normal numbers and infinity: move exponent and mantissa into place and rebias the exponent.
    __m128i normal = _mm_add_epi32(_mm_slli_epi32(magnitude, 13), _mm_set1_epi32(0x38000000));
    // Infinity needs the rebias twice: 0x7C00 becomes 0x47800000 after the first and 0x7F800000
    // after the second. Patterns above 0x7C00 would turn into finite floats, but scaling never
    // exceeds 0x7C00, reached by a signed endpoint of -0x8000.
    const __m128i infinite = _mm_cmpeq_epi32(magnitude, _mm_set1_epi32(0x7C00));
    normal = _mm_add_epi32(normal, _mm_and_si128(infinite, _mm_set1_epi32(0x38000000)));
    // Zero and subnormals: the magnitude times 2^-24, exact in float.
    const __m128 small = _mm_mul_ps(_mm_cvtepi32_ps(magnitude), _mm_set1_ps(0x1p-24f));
    const __m128i is_small = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x400));
    const __m128i bits =
        _mm_or_si128(_mm_and_si128(is_small, _mm_castps_si128(small)), _mm_andnot_si128(is_small, normal));
    const __m128i sign = _mm_slli_epi32(_mm_and_si128(halves, _mm_set1_epi32(0x8000)), 16);
    return _mm_castsi128_ps(_mm_or_si128(bits, sign));
}

template <bool Signed>
void decode_row_baseline(const std::uint8_t* blocks, std::size_t count, float* out, std::size_t row_stride) {
    for (std::size_t i = 0; i < count; ++i) {
        Endpoints e;
        read_block<Signed>(blocks + i * block_bytes, e);
        __m128i halves[16];
        palette_halves<Signed>(e, halves);
        // store_pixels uses aligned loads, hence the 16-byte alignment; the fourth float is
        // padding.
        alignas(16) float colours[16][4];
        for (int c = 0; c < 16; ++c) _mm_store_ps(colours[c], halves_to_floats(halves[c]));
        // Blocks lie side by side, 12 floats apart, and store_pixels stays within its 12 floats
        // per row, so neighbours are not overwritten.
        store_pixels(colours, e.selectors, out + i * block_side * 3, row_stride);
    }
}

template <bool Signed>
BlockHalves decode_halves(const std::uint8_t* block) {
    Endpoints e;
    read_block<Signed>(block, e);
    __m128i halves[16];
    palette_halves<Signed>(e, halves);
    alignas(16) std::uint32_t colours[16][4];
    for (int c = 0; c < 16; ++c) _mm_store_si128(reinterpret_cast<__m128i*>(colours[c]), halves[c]);
    BlockHalves result{};
    for (std::size_t p = 0; p < 16; ++p) {
        // Pixel p owns nibble p, counted from the low end; a nibble of 10 in a two-region block
        // means colour 2 of region 1.
        const std::uint32_t* colour = colours[(e.selectors >> (4 * p)) & 15];
        for (std::size_t c = 0; c < 3; ++c) result[3 * p + c] = static_cast<std::uint16_t>(colour[c]);
    }
    return result;
}

bool has_f16c() {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    // __get_cpuid returns 0 if leaf 1 is unavailable, and ecx is then not consulted.
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_F16C) != 0;
}

}  // namespace

bool path_supported(DecodePath path) {
    switch (path) {
        case DecodePath::baseline: return true;
        // Both checks are needed because the AVX2 functions are compiled for F16C too.
        case DecodePath::avx2: return __builtin_cpu_supports("avx2") && has_f16c();
    }
    return false;
}

DecodePath fastest_path() {
    // Detection runs once, on the first call; later calls reuse the stored result.
    static const DecodePath fastest = path_supported(DecodePath::avx2) ? DecodePath::avx2 : DecodePath::baseline;
    return fastest;
}

std::array<int, 12> header_fields(const std::uint8_t* block) {
    std::uint64_t lo;
    std::uint64_t hi;
    load_block(block, lo, hi);
    // read_header ORs segments into place, so the fields must start at zero. They also stay zero
    // for a reserved mode, where the visitor is not called. The values are raw, before sign
    // extension or delta addition.
    int fields[12] = {};
    visit_mode(
        lo, [&]<const auto & L>() { read_header<L>(lo, hi, fields, std::make_index_sequence<L.segments.size()>{}); });
    std::array<int, 12> result;
    std::copy(std::begin(fields), std::end(fields), result.begin());
    return result;
}

void decode_row(DecodePath path, Signedness signedness, const std::uint8_t* blocks, std::size_t count, float* out,
                std::size_t row_stride) {
    if (path == DecodePath::avx2) {
        decode_row_avx2(signedness, blocks, count, out, row_stride);
    } else if (signedness == Signedness::signed_half) {
        decode_row_baseline<true>(blocks, count, out, row_stride);
    } else {
        decode_row_baseline<false>(blocks, count, out, row_stride);
    }
}

}  // namespace bc6h_detail

BlockHalves decode_block_halves(const std::uint8_t* block, Signedness signedness) {
    return signedness == Signedness::signed_half ? bc6h_detail::decode_halves<true>(block)
                                                 : bc6h_detail::decode_halves<false>(block);
}

void decode_block(const std::uint8_t* block, Signedness signedness, float* out, std::size_t row_stride) {
    bc6h_detail::decode_row(bc6h_detail::fastest_path(), signedness, block, 1, out, row_stride);
}

}  // namespace blockthaw
