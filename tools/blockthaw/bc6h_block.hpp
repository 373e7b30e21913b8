#pragma once
// The decoding steps every instruction-set path shares: header, endpoints, pixel selectors and the
// final scatter. Internal to the decoder; everything is forced inline so that each path compiles it
// with its own instruction set.

#include <emmintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "tools/blockthaw/bc6h_modes.hpp"

#define BLOCKTHAW_INLINE inline __attribute__((always_inline))

namespace blockthaw::bc6h_detail {

// What a block says before interpolation.
struct Endpoints {
    // Per region, the unquantized endpoints as 16-bit pairs (a_r, b_r, a_g, b_g, a_b, b_b, 0, 0);
    // unsigned components are stored minus 0x8000 to fit the signed 16-bit multiplier.
    __m128i pairs[2];
    unsigned regions;         // 1 or 2; 0 for a reserved mode, whose pixels are all zero
    std::uint64_t selectors;  // pixel i takes palette colour (selectors >> 4i) & 15
};

// Bias that moves unsigned 16-bit endpoints into the signed 16-bit range.
inline constexpr int unsigned_bias = 0x8000;

template <unsigned Pos, unsigned Len>
BLOCKTHAW_INLINE int header_field(std::uint64_t lo, std::uint64_t hi) {
    constexpr std::uint64_t mask = (std::uint64_t{1} << Len) - 1;
    if constexpr (Pos + Len <= 64) {
        return static_cast<int>((lo >> Pos) & mask);
    } else if constexpr (Pos >= 64) {
        return static_cast<int>((hi >> (Pos - 64)) & mask);
    } else {
        return static_cast<int>(((lo >> Pos) | (hi << (64 - Pos))) & mask);
    }
}

template <const auto& L, std::size_t... I>
BLOCKTHAW_INLINE void read_header(std::uint64_t lo, std::uint64_t hi, int (&f)[12], std::index_sequence<I...>) {
    constexpr auto starts = segment_starts(L);
    ((f[L.segments[I].field] |= header_field<starts[I], L.segments[I].len>(lo, hi) << L.segments[I].lsb), ...);
}

// One endpoint's R, G, B as 32-bit lanes; lane 3 is zero.
BLOCKTHAW_INLINE __m128i endpoint(const int* f) { return _mm_setr_epi32(f[0], f[1], f[2], 0); }

template <unsigned Bits>
BLOCKTHAW_INLINE __m128i sign_extend(__m128i v) {
    return _mm_srai_epi32(_mm_slli_epi32(v, 32 - Bits), 32 - Bits);
}

// Sign extension with a width per channel, for values that use no bits beyond their width.
template <const auto& L>
BLOCKTHAW_INLINE __m128i sign_extend_deltas(__m128i v) {
    constexpr auto& delta = L.info.delta;
    const __m128i sign = _mm_setr_epi32(1 << (delta[0] - 1), 1 << (delta[1] - 1), 1 << (delta[2] - 1), 0);
    return _mm_sub_epi32(_mm_xor_si128(v, sign), sign);
}

// Widens endpoint components of the given precision to the 16-bit range interpolation works in.
template <bool Signed, unsigned Bits>
BLOCKTHAW_INLINE __m128i unquantize(__m128i c) {
    if constexpr (!Signed) {
        if constexpr (Bits >= 15) return c;
        // 0 stays 0, the largest value becomes 0xFFFF, the rest ((c << 16) + 0x8000) >> Bits.
        __m128i wide = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(c, 16), _mm_set1_epi32(0x8000)), Bits);
        wide = _mm_andnot_si128(_mm_cmpeq_epi32(c, _mm_setzero_si128()), wide);
        const __m128i largest = _mm_cmpeq_epi32(c, _mm_set1_epi32((1 << Bits) - 1));
        return _mm_or_si128(wide, _mm_and_si128(largest, _mm_set1_epi32(0xFFFF)));
    } else {
        if constexpr (Bits >= 16) return c;
        // On the magnitude: 0 stays 0, from 2^(Bits-1) - 1 up it becomes 0x7FFF, the rest
        // ((m << 15) + 0x4000) >> (Bits - 1); then the sign comes back.
        const __m128i sign = _mm_srai_epi32(c, 31);
        const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(c, sign), sign);
        __m128i wide = _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(magnitude, 15), _mm_set1_epi32(0x4000)), Bits - 1);
        const __m128i saturated = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32((1 << (Bits - 1)) - 2));
        wide = _mm_or_si128(_mm_andnot_si128(saturated, wide), _mm_and_si128(saturated, _mm_set1_epi32(0x7FFF)));
        wide = _mm_andnot_si128(_mm_cmpeq_epi32(magnitude, _mm_setzero_si128()), wide);
        return _mm_sub_epi32(_mm_xor_si128(wide, sign), sign);
    }
}

// The endpoints of one region as the 16-bit pairs of Endpoints::pairs.
template <bool Signed>
BLOCKTHAW_INLINE __m128i endpoint_pair(__m128i a, __m128i b) {
    if constexpr (!Signed) {
        a = _mm_sub_epi32(a, _mm_set1_epi32(unsigned_bias));
        b = _mm_sub_epi32(b, _mm_set1_epi32(unsigned_bias));
    }
    // The fourth pair meets zero weights.
    return _mm_packs_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
}

// Turns the raw header fields of one mode into the 16-bit endpoint pairs of its regions.
template <const auto& L, bool Signed>
BLOCKTHAW_INLINE void finish_endpoints(const int (&f)[12], Endpoints& e) {
    constexpr const ModeInfo& info = L.info;
    constexpr unsigned count = info.regions * 2;
    __m128i ends[4];
    for (unsigned i = 0; i < count; ++i) ends[i] = endpoint(f + 3 * i);
    if constexpr (Signed) ends[0] = sign_extend<info.base_bits>(ends[0]);
    for (unsigned i = 1; i < count; ++i) {
        if constexpr (Signed || info.transformed) ends[i] = sign_extend_deltas<L>(ends[i]);
        if constexpr (info.transformed) {
            ends[i] = _mm_and_si128(_mm_add_epi32(ends[i], ends[0]), _mm_set1_epi32((1 << info.base_bits) - 1));
            if constexpr (Signed) ends[i] = sign_extend<info.base_bits>(ends[i]);
        }
    }
    for (unsigned i = 0; i < count; ++i) ends[i] = unquantize<Signed, info.base_bits>(ends[i]);
    for (unsigned r = 0; r < info.regions; ++r) e.pairs[r] = endpoint_pair<Signed>(ends[2 * r], ends[2 * r + 1]);
}

// Per partition, bit 3 of nibble p set when pixel p lies in region 1.
inline constexpr std::array<std::uint64_t, 32> region1_nibbles = [] {
    std::array<std::uint64_t, 32> nibbles{};
    for (std::size_t k = 0; k < 32; ++k) {
        for (unsigned p = 0; p < 16; ++p) {
            if ((partition_masks[k] >> p) & 1) nibbles[k] |= std::uint64_t{8} << (4 * p);
        }
    }
    return nibbles;
}();

// Spreads sixteen 3-bit groups (bits 0..47) to the low 3 bits of sixteen 4-bit nibbles.
BLOCKTHAW_INLINE std::uint64_t spread_3_to_4(std::uint64_t x) {
    x = (x & 0x0000'0000'00FF'FFFF) | ((x & 0x0000'FFFF'FF00'0000) << 8);
    x = (x & 0x0000'0FFF'0000'0FFF) | ((x & 0x00FF'F000'00FF'F000) << 4);
    x = (x & 0x003F'003F'003F'003F) | ((x & 0x0FC0'0FC0'0FC0'0FC0) << 2);
    return (x & 0x0707'0707'0707'0707) | ((x & 0x3838'3838'3838'3838) << 1);
}

// Palette colour per pixel for two regions: 3-bit indices plus the region as the fourth bit.
BLOCKTHAW_INLINE std::uint64_t two_region_selectors(std::uint64_t hi) {
    const unsigned partition = static_cast<unsigned>(hi >> 13) & 31;
    const unsigned anchor = region1_anchors[partition];
    // Re-insert the implied zero top bits of the two anchor indices: 3 bits per pixel after.
    std::uint64_t packed = hi >> 18;
    packed = ((packed << 1) & ~std::uint64_t{7}) | (packed & 3);
    const std::uint64_t keep = (std::uint64_t{1} << (3 * anchor + 2)) - 1;
    packed = ((packed << 1) & ~(keep | (keep + 1))) | (packed & keep);
    return spread_3_to_4(packed) | region1_nibbles[partition];
}

// Palette colour per pixel for one region: the 4-bit indices, pixel 0's implied top bit re-inserted.
BLOCKTHAW_INLINE std::uint64_t one_region_selectors(std::uint64_t hi) {
    const std::uint64_t packed = hi >> 1;
    return ((packed << 1) & ~std::uint64_t{15}) | (packed & 7);
}

template <const auto& L, bool Signed>
BLOCKTHAW_INLINE void read_mode(std::uint64_t lo, std::uint64_t hi, Endpoints& e) {
    int f[12] = {};
    read_header<L>(lo, hi, f, std::make_index_sequence<L.segments.size()>{});
    finish_endpoints<L, Signed>(f, e);
    e.regions = L.info.regions;
    if constexpr (L.info.regions == 2) {
        e.selectors = two_region_selectors(hi);
    } else {
        e.selectors = one_region_selectors(hi);
    }
}

BLOCKTHAW_INLINE void load_block(const std::uint8_t* block, std::uint64_t& lo, std::uint64_t& hi) {
    std::memcpy(&lo, block, 8);
    std::memcpy(&hi, block + 8, 8);
}

// Calls visit.template operator()<layout>() with the layout of the block's mode; false for a
// reserved mode code.
template <class Visit>
BLOCKTHAW_INLINE bool visit_mode(std::uint64_t lo, Visit&& visit) {
    // Modes with a 2-bit code have bit 1 clear; the rest use 5 bits.
    const unsigned code = (lo & 2) ? static_cast<unsigned>(lo & 31) : static_cast<unsigned>(lo & 1);
    switch (code) {
        case 0x00: visit.template operator()<mode1>(); return true;
        case 0x01: visit.template operator()<mode2>(); return true;
        case 0x02: visit.template operator()<mode3>(); return true;
        case 0x06: visit.template operator()<mode4>(); return true;
        case 0x0A: visit.template operator()<mode5>(); return true;
        case 0x0E: visit.template operator()<mode6>(); return true;
        case 0x12: visit.template operator()<mode7>(); return true;
        case 0x16: visit.template operator()<mode8>(); return true;
        case 0x1A: visit.template operator()<mode9>(); return true;
        case 0x1E: visit.template operator()<mode10>(); return true;
        case 0x03: visit.template operator()<mode11>(); return true;
        case 0x07: visit.template operator()<mode12>(); return true;
        case 0x0B: visit.template operator()<mode13>(); return true;
        case 0x0F: visit.template operator()<mode14>(); return true;
        default: return false;
    }
}

template <bool Signed>
BLOCKTHAW_INLINE void read_block(const std::uint8_t* block, Endpoints& e) {
    std::uint64_t lo;
    std::uint64_t hi;
    load_block(block, lo, hi);
    const bool known = visit_mode(
        lo, [&]<const auto & L>() __attribute__((always_inline)) { read_mode<L, Signed>(lo, hi, e); });
    if (!known) {
        e.regions = 0;
        e.selectors = 0;
    }
}

// 32-bit integer lanes in 128- and 256-bit vectors, so that one scaling serves both widths.
using I32x4 = std::int32_t __attribute__((vector_size(16)));
using U32x4 = std::uint32_t __attribute__((vector_size(16)));
using I32x8 = std::int32_t __attribute__((vector_size(32)));
using U32x8 = std::uint32_t __attribute__((vector_size(32)));

// Scales interpolated sums a * (64 - w) + b * w (bias included) to half bit patterns, in place:
// rounds (+32) >> 6, then takes the magnitude times 31/64 (unsigned) or 31/32 (signed, where any
// negative result keeps its sign bit, zero included). By reference, so that 256-bit vectors never
// cross a call boundary outside AVX code.
template <bool Signed, class I, class U>
BLOCKTHAW_INLINE void scale_to_halves(I& sum) {
    if constexpr (!Signed) {
        const I v = (sum + ((unsigned_bias << 6) + 32)) >> 6;
        sum = reinterpret_cast<I>(reinterpret_cast<U>((v << 5) - v) >> 6);
    } else {
        const I v = (sum + 32) >> 6;
        const I sign = v >> 31;
        const I magnitude = (v ^ sign) - sign;
        const I scaled = reinterpret_cast<I>(reinterpret_cast<U>((magnitude << 5) - magnitude) >> 5);
        sum = scaled | (sign & 0x8000);
    }
}

// Writes the 4 x 4 pixels (RGB floats) of a block whose colours are RGBx float quadruples.
BLOCKTHAW_INLINE void store_pixels(const float (*colours)[4], std::uint64_t selectors, float* out,
                                   std::size_t row_stride) {
    for (int y = 0; y < 4; ++y) {
        float* row = out + y * row_stride;
        // Each 16-byte store spills one float into the next pixel, which the next store overwrites;
        // the last pixel of the row is stored as 8 + 4 bytes so nothing lands past it.
        for (int x = 0; x < 3; ++x) {
            _mm_storeu_ps(row + 3 * x, _mm_load_ps(colours[selectors & 15]));
            selectors >>= 4;
        }
        const __m128 last = _mm_load_ps(colours[selectors & 15]);
        selectors >>= 4;
        _mm_storel_pi(reinterpret_cast<__m64*>(row + 9), last);
        _mm_store_ss(row + 11, _mm_movehl_ps(last, last));
    }
}

}  // namespace blockthaw::bc6h_detail

namespace blockthaw::bc6h_detail {

inline constexpr int weights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
inline constexpr int weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

// Weight pairs (64 - w, w) per channel for palette colours, laid out for a 16-bit multiply-add
// against Endpoints::pairs; one row per vector, Lanes 16-bit lanes per row. Row r holds colours
// order[r * Lanes / 8 ...], one per 128-bit half.
template <std::size_t Rows, std::size_t Lanes>
struct WeightRows {
    alignas(32) std::int16_t lanes[Rows][Lanes];
};

template <std::size_t Rows, std::size_t Lanes, std::size_t Colours>
constexpr WeightRows<Rows, Lanes> weight_rows(const int (&weights)[Colours], const int (&order)[Colours]) {
    WeightRows<Rows, Lanes> table{};
    for (std::size_t k = 0; k < Colours; ++k) {
        const int w = weights[order[k]];
        const std::size_t row = k / (Lanes / 8);
        const std::size_t half = k % (Lanes / 8);
        for (std::size_t c = 0; c < 3; ++c) {
            table.lanes[row][8 * half + 2 * c] = static_cast<std::int16_t>(64 - w);
            table.lanes[row][8 * half + 2 * c + 1] = static_cast<std::int16_t>(w);
        }
    }
    return table;
}

}  // namespace blockthaw::bc6h_detail
