#pragma once
// The fourteen BC6H modes: endpoint precisions and where each header bit lands. Internal to the decoder.

#include <array>
#include <cstddef>
#include <cstdint>

namespace blockthaw::bc6h_detail {

// Endpoint components in header order: endpoint 0 (base), 1, 2, 3, each R, G, B.
// Endpoints 0 and 1 span region 0, endpoints 2 and 3 span region 1.
enum Field : std::uint8_t { R0, G0, B0, R1, G1, B1, R2, G2, B2, R3, G3, B3 };

// A run of header bits, stored lowest bit first, that fills bits lsb .. lsb+len-1 of one field.
struct Segment {
    Field field;
    std::uint8_t lsb;
    std::uint8_t len;
};

struct ModeInfo {
    unsigned mode_bits;             // 2 or 5
    unsigned regions;               // 1 or 2
    bool transformed;               // endpoints 1..3 are deltas from endpoint 0
    unsigned base_bits;             // precision of endpoint 0, and of every endpoint after the transform
    std::array<unsigned, 3> delta;  // stored bits of endpoints 1..3 per channel
};

template <std::size_t N>
struct Layout {
    ModeInfo info;
    std::array<Segment, N> segments;
};

template <std::size_t N>
constexpr unsigned header_bits(const Layout<N>& layout) {
    unsigned total = layout.info.mode_bits;
    for (const Segment& s : layout.segments) total += s.len;
    return total;
}

// Every field bit is filled exactly once and the header ends where the partition or indices begin.
template <std::size_t N>
constexpr bool covers_every_bit(const Layout<N>& layout) {
    const ModeInfo& info = layout.info;
    const unsigned fields = info.regions * 6;
    std::array<std::uint32_t, 12> seen{};
    for (const Segment& s : layout.segments) {
        if (s.field >= fields) return false;
        for (unsigned b = s.lsb; b < s.lsb + s.len; ++b) {
            if (seen[s.field] & (1u << b)) return false;
            seen[s.field] |= 1u << b;
        }
    }
    for (unsigned f = 0; f < fields; ++f) {
        const unsigned width = f < 3 ? info.base_bits : info.delta[f % 3];
        if (seen[f] != (width == 32 ? ~0u : (1u << width) - 1)) return false;
    }
    return header_bits(layout) == (info.regions == 2 ? 77u : 65u);
}

// Header bit positions where each segment starts.
template <std::size_t N>
constexpr std::array<unsigned, N> segment_starts(const Layout<N>& layout) {
    std::array<unsigned, N> starts{};
    unsigned pos = layout.info.mode_bits;
    for (std::size_t i = 0; i < N; ++i) {
        starts[i] = pos;
        pos += layout.segments[i].len;
    }
    return starts;
}

// clang-format off
inline constexpr Layout<19> mode1{{2, 2, true, 10, {5, 5, 5}}, {{
    {G2,4,1},{B2,4,1},{B3,4,1},{R0,0,10},{G0,0,10},{B0,0,10},{R1,0,5},{G3,4,1},{G2,0,4},{G1,0,5},
    {B3,0,1},{G3,0,4},{B1,0,5},{B3,1,1},{B2,0,4},{R2,0,5},{B3,2,1},{R3,0,5},{B3,3,1}}}};
inline constexpr Layout<23> mode2{{2, 2, true, 7, {6, 6, 6}}, {{
    {G2,5,1},{G3,4,1},{G3,5,1},{R0,0,7},{B3,0,1},{B3,1,1},{B2,4,1},{G0,0,7},{B2,5,1},{B3,2,1},
    {G2,4,1},{B0,0,7},{B3,3,1},{B3,5,1},{B3,4,1},{R1,0,6},{G2,0,4},{G1,0,6},{G3,0,4},{B1,0,6},
    {B2,0,4},{R2,0,6},{R3,0,6}}}};
inline constexpr Layout<18> mode3{{5, 2, true, 11, {5, 4, 4}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},{R1,0,5},{R0,10,1},{G2,0,4},{G1,0,4},{G0,10,1},{B3,0,1},{G3,0,4},
    {B1,0,4},{B0,10,1},{B3,1,1},{B2,0,4},{R2,0,5},{B3,2,1},{R3,0,5},{B3,3,1}}}};
inline constexpr Layout<20> mode4{{5, 2, true, 11, {4, 5, 4}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},{R1,0,4},{R0,10,1},{G3,4,1},{G2,0,4},{G1,0,5},{G0,10,1},{G3,0,4},
    {B1,0,4},{B0,10,1},{B3,1,1},{B2,0,4},{R2,0,4},{B3,0,1},{B3,2,1},{R3,0,4},{G2,4,1},{B3,3,1}}}};
inline constexpr Layout<20> mode5{{5, 2, true, 11, {4, 4, 5}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},{R1,0,4},{R0,10,1},{B2,4,1},{G2,0,4},{G1,0,4},{G0,10,1},{B3,0,1},
    {G3,0,4},{B1,0,5},{B0,10,1},{B2,0,4},{R2,0,4},{B3,1,1},{B3,2,1},{R3,0,4},{B3,4,1},{B3,3,1}}}};
inline constexpr Layout<19> mode6{{5, 2, true, 9, {5, 5, 5}}, {{
    {R0,0,9},{B2,4,1},{G0,0,9},{G2,4,1},{B0,0,9},{B3,4,1},{R1,0,5},{G3,4,1},{G2,0,4},{G1,0,5},
    {B3,0,1},{G3,0,4},{B1,0,5},{B3,1,1},{B2,0,4},{R2,0,5},{B3,2,1},{R3,0,5},{B3,3,1}}}};
inline constexpr Layout<19> mode7{{5, 2, true, 8, {6, 5, 5}}, {{
    {R0,0,8},{G3,4,1},{B2,4,1},{G0,0,8},{B3,2,1},{G2,4,1},{B0,0,8},{B3,3,1},{B3,4,1},{R1,0,6},
    {G2,0,4},{G1,0,5},{B3,0,1},{G3,0,4},{B1,0,5},{B3,1,1},{B2,0,4},{R2,0,6},{R3,0,6}}}};
inline constexpr Layout<21> mode8{{5, 2, true, 8, {5, 6, 5}}, {{
    {R0,0,8},{B3,0,1},{B2,4,1},{G0,0,8},{G2,5,1},{G2,4,1},{B0,0,8},{G3,5,1},{B3,4,1},{R1,0,5},
    {G3,4,1},{G2,0,4},{G1,0,6},{G3,0,4},{B1,0,5},{B3,1,1},{B2,0,4},{R2,0,5},{B3,2,1},{R3,0,5},
    {B3,3,1}}}};
inline constexpr Layout<21> mode9{{5, 2, true, 8, {5, 5, 6}}, {{
    {R0,0,8},{B3,1,1},{B2,4,1},{G0,0,8},{B2,5,1},{G2,4,1},{B0,0,8},{B3,5,1},{B3,4,1},{R1,0,5},
    {G3,4,1},{G2,0,4},{G1,0,5},{B3,0,1},{G3,0,4},{B1,0,6},{B2,0,4},{R2,0,5},{B3,2,1},{R3,0,5},
    {B3,3,1}}}};
inline constexpr Layout<23> mode10{{5, 2, false, 6, {6, 6, 6}}, {{
    {R0,0,6},{G3,4,1},{B3,0,1},{B3,1,1},{B2,4,1},{G0,0,6},{G2,5,1},{B2,5,1},{B3,2,1},{G2,4,1},
    {B0,0,6},{G3,5,1},{B3,3,1},{B3,5,1},{B3,4,1},{R1,0,6},{G2,0,4},{G1,0,6},{G3,0,4},{B1,0,6},
    {B2,0,4},{R2,0,6},{R3,0,6}}}};
inline constexpr Layout<6> mode11{{5, 1, false, 10, {10, 10, 10}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},{R1,0,10},{G1,0,10},{B1,0,10}}}};
inline constexpr Layout<9> mode12{{5, 1, true, 11, {9, 9, 9}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},{R1,0,9},{R0,10,1},{G1,0,9},{G0,10,1},{B1,0,9},{B0,10,1}}}};
// The high bits of endpoint 0 in the last two modes are stored highest bit first.
inline constexpr Layout<12> mode13{{5, 1, true, 12, {8, 8, 8}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},{R1,0,8},{R0,11,1},{R0,10,1},{G1,0,8},{G0,11,1},{G0,10,1},
    {B1,0,8},{B0,11,1},{B0,10,1}}}};
inline constexpr Layout<24> mode14{{5, 1, true, 16, {4, 4, 4}}, {{
    {R0,0,10},{G0,0,10},{B0,0,10},
    {R1,0,4},{R0,15,1},{R0,14,1},{R0,13,1},{R0,12,1},{R0,11,1},{R0,10,1},
    {G1,0,4},{G0,15,1},{G0,14,1},{G0,13,1},{G0,12,1},{G0,11,1},{G0,10,1},
    {B1,0,4},{B0,15,1},{B0,14,1},{B0,13,1},{B0,12,1},{B0,11,1},{B0,10,1}}}};
// clang-format on

static_assert(covers_every_bit(mode1) && covers_every_bit(mode2) && covers_every_bit(mode3) &&
              covers_every_bit(mode4) && covers_every_bit(mode5) && covers_every_bit(mode6) &&
              covers_every_bit(mode7) && covers_every_bit(mode8) && covers_every_bit(mode9) &&
              covers_every_bit(mode10) && covers_every_bit(mode11) && covers_every_bit(mode12) &&
              covers_every_bit(mode13) && covers_every_bit(mode14));

// Region 1 membership of the 16 pixels (bit i = pixel i) for the 32 two-region partitions.
inline constexpr std::array<std::uint16_t, 32> partition_masks{
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80,
    0xE800, 0xFFE8, 0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310,
    0x3100, 0x8CCE, 0x088C, 0x3110, 0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C};

// The pixel of region 1 whose index is stored one bit short (its top bit is zero).
inline constexpr std::array<std::uint8_t, 32> region1_anchors{
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2, 8, 2, 2, 8, 8, 15, 2, 8, 2, 2, 8, 8, 2, 2};

}  // namespace blockthaw::bc6h_detail
