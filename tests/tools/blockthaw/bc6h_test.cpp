// Hand-built blocks with expectations worked out from the format's definition: the blocks are
// written bit by bit from the published per-mode bit layouts, independently of the decoder's tables.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/blockthaw/block_writer.hpp"
#include "tools/blockthaw/bc6h.hpp"
#include "tools/blockthaw/bc6h_paths.hpp"

namespace blockthaw {
namespace {

using test::Block;
using test::write_block;

// One decoded pixel to check, its halves given as raw bits so that negative zero (0x8000) and zero
// differ. In mode14_signed_zero_and_infinity red runs from 0 to -1: the magnitude 1 * 31 >> 5 is 0
// but the sign stays, so pixel 1 expects 0x8000. Blue's delta wraps 0x7FFF + 1 to -32768, and
// 32768 * 31 >> 5 = 0x7C00 with the sign set is 0xFC00, minus infinity.
struct PixelHalves {
    // Counted row by row from the top left, 0 to 15.
    int pixel;
    std::array<std::uint16_t, 3> rgb;
};

// A block described by its fields instead of its bytes, so that a case can be held against the
// format. Mode, fields, partition and indices go through write_block. The signedness goes to the
// decoder alone, because a block does not record which variant it was made for.
struct HandBlock {
    const char* name;
    // 1 to 14. Modes 1 to 10 have two regions with a pair of endpoints each; 11 to 14 have one
    // pair, so their cases list no r2, g2, b2, r3, g3 or b3.
    int mode;
    Signedness signedness;
    // Modes 10 and 11 store endpoints outright; elsewhere all but r0, g0 and b0 are two's
    // complement deltas from those. In mode1_unsigned r2 = 0x19 is -7 in five bits, so region 1
    // runs from 0x297 - 7 = 656 to 0x297 + 3 = 666, unquantized 42016 and 42656. Pixel 15 has
    // index 2, weight 18, which blends to 42196, and 42196 * 31 >> 6 = 0x4FD6, its expected red.
    std::map<std::string, std::uint32_t> fields;  // stored field values; deltas as stored bits
    // Selects the shape that splits the pixels into two regions, 0 to 31; one-region cases pass 0.
    // The shape also decides region 1's anchor, for example pixel 15 for shape 0 and pixel 2 for
    // shape 17.
    int partition;
    // In pixel order, 0 to 7 with two regions and 0 to 15 with one. An anchor is stored without
    // its top bit, which reads back as 0. Pixel 0 must therefore stay below 4 with two regions and
    // below 8 with one, and region 1's anchor below 4.
    std::array<int, 16> indices;
    std::vector<PixelHalves> expected;
};

// googletest finds this through the namespace of HandBlock, so it has to stay in the same one.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const HandBlock& c, std::ostream* os) { *os << c.name; }

// Expected halves: endpoints sign-extended, transformed and unquantized by hand, then
// ((a * (64 - w) + b * w + 32) >> 6) scaled by 31/64 (unsigned) or 31/32 in magnitude (signed).
// Every two-region case checks pixel 0 and the region-1 anchor (both 2-bit indices), the last
// region-0 pixel (index 7) and the first region-1 pixel after the anchor (index 5).
const std::vector<HandBlock> hand_blocks = {
    {"mode1_unsigned",
     1,
     Signedness::unsigned_half,
     {{"b0", 0x1B7},
      {"g0", 0x94},
      {"r0", 0x297},
      {"b1", 0x2},
      {"g1", 0x6},
      {"r1", 0x9},
      {"b2", 0x5},
      {"g2", 0x17},
      {"r2", 0x19},
      {"b3", 0x1B},
      {"g3", 0x3},
      {"r3", 0x3}},
     0,
     {2, 1, 5, 1, 6, 0, 1, 3, 0, 6, 0, 3, 0, 7, 4, 2},
     {{0, {0x50A6, 0x122F, 0x3549}},
      {15, {0x4FD6, 0x114D, 0x357C}},
      {13, {0x516F, 0x12B5, 0x3576}},
      {2, {0x505E, 0x11EF, 0x34F4}}}},
    {"mode2_unsigned",
     2,
     Signedness::unsigned_half,
     {{"b0", 0x10},
      {"g0", 0x1A},
      {"r0", 0x24},
      {"b1", 0x7},
      {"g1", 0x18},
      {"r1", 0xF},
      {"b2", 0x1A},
      {"g2", 0x2F},
      {"r2", 0x27},
      {"b3", 0x3F},
      {"g3", 0xC},
      {"r3", 0x17}},
     17,
     {2, 5, 3, 7, 5, 4, 3, 2, 3, 1, 4, 7, 5, 7, 4, 7},
     {{0, {0x2772, 0x2036, 0x11E4}},
      {2, {0x1EC2, 0x150E, 0x1E23}},
      {15, {0x31E4, 0x30EC, 0x16C4}},
      {1, {0x2C90, 0x1D65, 0x165F}}}},
    {"mode3_unsigned",
     3,
     Signedness::unsigned_half,
     {{"b0", 0x13D},
      {"g0", 0x26E},
      {"r0", 0x1E3},
      {"b1", 0xA},
      {"g1", 0xF},
      {"r1", 0x1A},
      {"b2", 0xA},
      {"g2", 0xD},
      {"r2", 0xA},
      {"b3", 0xB},
      {"g3", 0x1},
      {"r3", 0x15}},
     18,
     {3, 7, 1, 1, 4, 7, 1, 0, 0, 7, 4, 6, 5, 0, 7, 7},
     {{0, {0x1D1F, 0x25AA, 0x1312}},
      {8, {0x1DE1, 0x2582, 0x12DC}},
      {15, {0x1CE9, 0x25A1, 0x12DC}},
      {12, {0x1CF7, 0x25AE, 0x12E7}}}},
    {"mode4_unsigned",
     4,
     Signedness::unsigned_half,
     {{"b0", 0x65D},
      {"g0", 0x37D},
      {"r0", 0x2B0},
      {"b1", 0xC},
      {"g1", 0x12},
      {"r1", 0x3},
      {"b2", 0xF},
      {"g2", 0x8},
      {"r2", 0xF},
      {"b3", 0x2},
      {"g3", 0xF},
      {"r3", 0x1}},
     28,
     {2, 7, 6, 5, 2, 6, 4, 6, 1, 6, 3, 2, 1, 2, 2, 7},
     {{0, {0x29BC, 0x35DC, 0x6297}},
      {8, {0x29A4, 0x36A4, 0x62A0}},
      {15, {0x29DE, 0x3540, 0x626B}},
      {3, {0x29B6, 0x36E3, 0x62BB}}}},
    {"mode5_unsigned",
     5,
     Signedness::unsigned_half,
     {{"b0", 0x6B4},
      {"g0", 0x434},
      {"r0", 0x3BB},
      {"b1", 0x17},
      {"g1", 0x9},
      {"r1", 0x0},
      {"b2", 0x14},
      {"g2", 0x0},
      {"r2", 0xF},
      {"b3", 0x8},
      {"g3", 0x4},
      {"r3", 0x5}},
     31,
     {0, 7, 2, 5, 6, 6, 1, 7, 6, 0, 3, 1, 3, 7, 2, 7},
     {{0, {0x39DA, 0x412D, 0x67ED}},
      {2, {0x39E4, 0x413F, 0x678A}},
      {15, {0x39DA, 0x40C1, 0x6762}},
      {3, {0x3A0D, 0x415A, 0x6812}}}},
    {"mode6_unsigned",
     6,
     Signedness::unsigned_half,
     {{"b0", 0x48},
      {"g0", 0x9A},
      {"r0", 0x15C},
      {"b1", 0xD},
      {"g1", 0x6},
      {"r1", 0x3},
      {"b2", 0x18},
      {"g2", 0x17},
      {"r2", 0x6},
      {"b3", 0x9},
      {"g3", 0x1},
      {"r3", 0x0}},
     13,
     {0, 5, 5, 7, 1, 1, 7, 7, 5, 7, 4, 1, 2, 1, 5, 0},
     {{0, {0x5467, 0x256B, 0x118F}},
      {15, {0x55DB, 0x233D, 0x0F9F}},
      {7, {0x5521, 0x26DF, 0x14B5}},
      {8, {0x54CF, 0x24FA, 0x1294}}}},
    {"mode7_unsigned",
     7,
     Signedness::unsigned_half,
     {{"b0", 0x2E},
      {"g0", 0xB9},
      {"r0", 0xF5},
      {"b1", 0x10},
      {"g1", 0x9},
      {"r1", 0x14},
      {"b2", 0x17},
      {"g2", 0x1},
      {"r2", 0x2},
      {"b3", 0xA},
      {"g3", 0x13},
      {"r3", 0x1A}},
     23,
     {1, 5, 5, 3, 3, 3, 6, 3, 3, 7, 5, 0, 0, 4, 7, 0},
     {{0, {0x66D6, 0x5A76, 0x156F}},
      {15, {0x77E2, 0x5A56, 0x122A}},
      {14, {0x049A, 0x5E36, 0x0EC6}},
      {1, {0x271D, 0x5576, 0x18C7}}}},
    {"mode8_unsigned",
     8,
     Signedness::unsigned_half,
     {{"b0", 0x74},
      {"g0", 0xBA},
      {"r0", 0x63},
      {"b1", 0x1E},
      {"g1", 0xA},
      {"r1", 0x16},
      {"b2", 0xC},
      {"g2", 0x1C},
      {"r2", 0x1C},
      {"b3", 0x15},
      {"g3", 0xD},
      {"r3", 0x16}},
     29,
     {3, 7, 0, 7, 5, 1, 1, 6, 3, 7, 2, 6, 5, 1, 6, 7},
     {{0, {0x2E26, 0x5C61, 0x3805}},
      {8, {0x2D08, 0x64D5, 0x398A}},
      {15, {0x2B5A, 0x5F2E, 0x3776}},
      {4, {0x2C2B, 0x62AD, 0x363C}}}},
    {"mode9_unsigned",
     9,
     Signedness::unsigned_half,
     {{"b0", 0x4A},
      {"g0", 0x41},
      {"r0", 0xCD},
      {"b1", 0x3C},
      {"g1", 0x1},
      {"r1", 0x5},
      {"b2", 0x2C},
      {"g2", 0x9},
      {"r2", 0xA},
      {"b3", 0x13},
      {"g3", 0x1D},
      {"r3", 0xA}},
     21,
     {2, 0, 0, 1, 5, 6, 3, 3, 0, 4, 3, 4, 3, 5, 4, 7},
     {{0, {0x6438, 0x1FDC, 0x238A}},
      {8, {0x6862, 0x2416, 0x1A66}},
      {15, {0x65F6, 0x2036, 0x2226}},
      {4, {0x6862, 0x1FE8, 0x27F9}}}},
    {"mode10_unsigned",
     10,
     Signedness::unsigned_half,
     {{"b0", 0x38},
      {"g0", 0x35},
      {"r0", 0x10},
      {"b1", 0x17},
      {"g1", 0x10},
      {"r1", 0x7},
      {"b2", 0x0},
      {"g2", 0x13},
      {"r2", 0x2D},
      {"b3", 0x13},
      {"g3", 0x2},
      {"r3", 0x3A}},
     30,
     {2, 5, 3, 1, 0, 5, 7, 1, 0, 3, 3, 4, 0, 1, 7, 7},
     {{0, {0x1B10, 0x537E, 0x5B7C}},
      {2, {0x62C8, 0x17E2, 0x0FF0}},
      {15, {0x0E88, 0x1FF8, 0x2D88}},
      {1, {0x6A42, 0x0E1B, 0x1B27}}}},
    {"mode1_signed",
     1,
     Signedness::signed_half,
     {{"b0", 0x213},
      {"g0", 0x237},
      {"r0", 0x81},
      {"b1", 0xC},
      {"g1", 0x1C},
      {"r1", 0x1C},
      {"b2", 0x1C},
      {"g2", 0x1E},
      {"r2", 0x14},
      {"b3", 0x8},
      {"g3", 0xF},
      {"r3", 0xC}},
     26,
     {2, 5, 2, 7, 5, 1, 3, 6, 1, 3, 4, 1, 2, 5, 2, 7},
     {{0, {0x1F17, 0xEF12, 0xF6B3}},
      {2, {0x1E17, 0xEE20, 0xF7AB}},
      {15, {0x1E65, 0xEFC5, 0xF49D}},
      {1, {0x20A2, 0xEC53, 0xF666}}}},
    {"mode2_signed",
     2,
     Signedness::signed_half,
     {{"b0", 0x29},
      {"g0", 0x65},
      {"r0", 0x23},
      {"b1", 0x37},
      {"g1", 0x3E},
      {"r1", 0x3B},
      {"b2", 0x33},
      {"g2", 0x14},
      {"r2", 0x1C},
      {"b3", 0x2B},
      {"g3", 0x1C},
      {"r3", 0xC}},
     19,
     {2, 5, 1, 5, 1, 5, 0, 5, 7, 7, 0, 6, 5, 4, 1, 7},
     {{0, {0x420E, 0xB65F, 0x4B80}},
      {2, {0x7780, 0x8C14, 0x350A}},
      {15, {0x3B18, 0xB928, 0x3EF8}},
      {1, {0x6505, 0x81FF, 0x2C14}}}},
    {"mode6_signed",
     6,
     Signedness::signed_half,
     {{"b0", 0x84},
      {"g0", 0x116},
      {"r0", 0xEA},
      {"b1", 0x1B},
      {"g1", 0x2},
      {"r1", 0x6},
      {"b2", 0x10},
      {"g2", 0xB},
      {"r2", 0x5},
      {"b3", 0x19},
      {"g3", 0x11},
      {"r3", 0x10}},
     25,
     {2, 7, 5, 1, 5, 0, 2, 6, 1, 4, 0, 1, 4, 1, 3, 7},
     {{0, {0x7267, 0xF150, 0x3F7F}},
      {8, {0x7293, 0xEE07, 0x390A}},
      {15, {0x747E, 0xF09E, 0x3DC2}},
      {4, {0x6CB2, 0xF54F, 0x3B90}}}},
    {"mode10_signed",
     10,
     Signedness::signed_half,
     {{"b0", 0x5},
      {"g0", 0x2B},
      {"r0", 0x21},
      {"b1", 0x1E},
      {"g1", 0x35},
      {"r1", 0xF},
      {"b2", 0xE},
      {"g2", 0x22},
      {"r2", 0x3A},
      {"b3", 0x14},
      {"g3", 0x10},
      {"r3", 0x1}},
     16,
     {0, 0, 2, 3, 5, 4, 3, 4, 7, 2, 4, 7, 0, 4, 0, 0},
     {{0, {0xFBFF, 0xD350, 0x1550}},
      {15, {0x9930, 0xF630, 0x3830}},
      {11, {0x3C10, 0xAC90, 0x7630}},
      {4, {0x82E8, 0x0CB7, 0x48E6}}}},
    {"mode11_unsigned_extremes",
     11,
     Signedness::unsigned_half,
     {{"b0", 0x200}, {"g0", 0x3FF}, {"r0", 0x0}, {"b1", 0x1}, {"g1", 0x0}, {"r1", 0x3FF}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0x0000, 0x7BFF, 0x3E0F}},
      {1, {0x7BFF, 0x0000, 0x002E}},
      {2, {0x41DF, 0x3A20, 0x1D2F}},
      {3, {0x1930, 0x62CF, 0x317D}}}},
    {"mode11_signed_extremes",
     11,
     Signedness::signed_half,
     {{"b0", 0x0}, {"g0", 0x1}, {"r0", 0x200}, {"b1", 0x64}, {"g1", 0x3FF}, {"r1", 0x1FF}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0xFBFF, 0x005D, 0x0000}},
      {1, {0x7BFF, 0x805D, 0x1857}},
      {2, {0x07C0, 0x8005, 0x0CEE}},
      {3, {0xC99F, 0x0037, 0x04F2}}}},
    {"mode12_unsigned",
     12,
     Signedness::unsigned_half,
     {{"b0", 0x7FF}, {"g0", 0x400}, {"r0", 0x5A5}, {"b1", 0x1}, {"g1", 0xFF}, {"r1", 0x100}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0x5785, 0x3E07, 0x7BFF}},
      {1, {0x4805, 0x4D78, 0x0000}},
      {2, {0x4F49, 0x463B, 0x3A20}},
      {9, {0x5041, 0x4544, 0x41DF}}}},
    {"mode12_signed",
     12,
     Signedness::signed_half,
     {{"b0", 0x7FF}, {"g0", 0x123}, {"r0", 0x4A5}, {"b1", 0x1}, {"g1", 0xFF}, {"r1", 0x1F0}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0xE814, 0x234C, 0x802E}},
      {1, {0xEA04, 0x422D, 0x0000}},
      {2, {0xE91C, 0x33B4, 0x8015}},
      {9, {0xE8FD, 0x31C5, 0x8018}}}},
    {"mode13_unsigned_high_bits",
     13,
     Signedness::unsigned_half,
     {{"b0", 0xFFF}, {"g0", 0x400}, {"r0", 0x801}, {"b1", 0x0}, {"g1", 0x7F}, {"r1", 0x80}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0x3E0B, 0x1F03, 0x7BFF}},
      {1, {0x3A2B, 0x22DC, 0x7BFF}},
      {2, {0x3BFC, 0x210F, 0x7BFF}},
      {9, {0x3C3A, 0x20D1, 0x7BFF}}}},
    {"mode13_signed",
     13,
     Signedness::signed_half,
     {{"b0", 0x800}, {"g0", 0x3FF}, {"r0", 0xC01}, {"b1", 0x1}, {"g1", 0x7F}, {"r1", 0x80}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0xBDF8, 0x3DF8, 0xFBFF}},
      {1, {0xC5B8, 0x45A8, 0xFBFF}},
      {2, {0xC216, 0x420E, 0xFBFF}},
      {9, {0xC19A, 0x4193, 0xFBFF}}}},
    {"mode14_unsigned_high_bits",
     14,
     Signedness::unsigned_half,
     {{"b0", 0x8000}, {"g0", 0xFFFF}, {"r0", 0x1234}, {"b1", 0x8}, {"g1", 0x1}, {"r1", 0x7}},
     0,
     {0, 15, 8, 3, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14},
     {{0, {0x08D1, 0x7BFF, 0x3E00}},
      {1, {0x08D4, 0x0000, 0x3DFC}},
      {2, {0x08D3, 0x3A20, 0x3DFE}},
      {9, {0x08D2, 0x41DF, 0x3DFE}}}},
    {"mode14_signed_zero_and_infinity",
     14,
     Signedness::signed_half,
     {{"b0", 0x7FFF}, {"g0", 0x8000}, {"r0", 0x0}, {"b1", 0x1}, {"g1", 0x0}, {"r1", 0xF}},
     0,
     {0, 15, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     {{0, {0x0000, 0xFC00, 0x7BFF}},
      {1, {0x8000, 0xFC00, 0xFC00}},
      {2, {0x8000, 0xFC00, 0x87C0}},
      {3, {0x0000, 0xFC00, 0x07BF}}}},
};

class HandBlocks : public ::testing::TestWithParam<HandBlock> {};

// Pixel 2 of mode11_unsigned_extremes shows the whole path. Red runs from 0 to 0x3FF, unquantized
// 0 and 65535. Index 8 has weight 34, so (65535 * 34 + 32) >> 6 = 34815, and 34815 * 31 >> 6 =
// 0x41DF. The top value 65535 itself ends at 0x7BFF, the largest finite half.
TEST_P(HandBlocks, DecodeToTheWorkedOutHalves) {
    const HandBlock& c = GetParam();
    const Block block = write_block(c.mode, c.fields, c.partition, c.indices);
    const BlockHalves halves = decode_block_halves(block.data(), c.signedness);
    for (const PixelHalves& p : c.expected) {
        // Three halves per pixel without gaps, so pixel 15 sits at 45, 46 and 47. Comparing them
        // as one array shows all channels when one is wrong.
        const std::array<std::uint16_t, 3> got{halves[3 * p.pixel], halves[3 * p.pixel + 1], halves[3 * p.pixel + 2]};
        EXPECT_EQ(got, p.rgb) << "pixel " << p.pixel;
    }
}

// Case names become test names, so each must be unique and keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(EveryMode, HandBlocks, ::testing::ValuesIn(hand_blocks),
                         [](const auto& info) { return std::string(info.param.name); });

// Every header bit of every mode, set alone, must land in exactly that bit of that field.
TEST(Bc6hHeaderLayouts, EachBitLandsInItsField) {
    // Must follow the order in which header_fields returns its values: red, green, blue for each
    // endpoint in turn. The check below pairs the two by position.
    const char* names[12] = {"r0", "g0", "b0", "r1", "g1", "b1", "r2", "g2", "b2", "r3", "g3", "b3"};
    for (int mode = 1; mode <= 14; ++mode) {
        for (const test::FieldBit& f : test::header_layout(mode)) {
            // The "m" bits hold the mode code. Changing one would select another layout, and they
            // belong to none of the twelve fields.
            if (f.field == "m") continue;
            // A single field with a single bit, such as 0x200 for bit 9 of r0; the fields left out
            // have to come back as 0.
            const Block block = write_block(mode, {{f.field, 1u << f.bit}}, 0, {});
            const std::array<int, 12> fields = bc6h_detail::header_fields(block.data());
            for (int i = 0; i < 12; ++i) {
                // All twelve fields are compared, so a bit that lands in a second place fails as
                // well as one that is lost. The values are raw, before sign extension: the top bit
                // of mode 1's five-bit r1 must read 16, not -16.
                EXPECT_EQ(fields[i], names[i] == f.field ? 1 << f.bit : 0)
                    << "mode " << mode << " bit " << f.field << "[" << f.bit << "], field " << names[i];
            }
        }
    }
}

TEST(Bc6hReservedModes, DecodeToZeroInBothVariants) {
    // A fixed seed, and the standard fixes this generator's sequence, so each run sees the same
    // blocks.
    std::mt19937 random(5);
    // The five-bit codes that the format assigns to no mode.
    for (const std::uint8_t code : {0x13, 0x17, 0x1B, 0x1F}) {
        Block block;
        for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
        // Only the low five bits are replaced: 0xA6 with code 0x13 becomes 0xA0 | 0x13 = 0xB3. The
        // rest stays random, so the zeros expected below must come from the code and not from an
        // empty block.
        block[0] = static_cast<std::uint8_t>((block[0] & ~0x1F) | code);
        for (const Signedness s : {Signedness::unsigned_half, Signedness::signed_half}) {
            EXPECT_EQ(decode_block_halves(block.data(), s), BlockHalves{}) << "code " << int(code);
            std::array<float, 48> pixels;
            // Starting from ones exposes a decoder that returns early and leaves the output as it
            // was.
            pixels.fill(1.0f);
            // The stride is counted in floats; 12 is four RGB pixels, so the rows touch and fill
            // all 48.
            decode_block(block.data(), s, pixels.data(), 12);
            // Compared as bits because -0.0f == 0.0f would let a negative zero through.
            for (const float v : pixels) EXPECT_EQ(std::bit_cast<std::uint32_t>(v), 0u) << "code " << int(code);
        }
    }
}

// Random blocks of every mode and the reserved codes, decoded by every path this processor runs:
// the floats must be exactly the halves converted, signs of zero included.
TEST(Bc6hPaths, FloatsAreTheHalvesConvertedExactlyOnEveryPath) {
    using bc6h_detail::DecodePath;
    // The low five bits of the first byte choose the mode. Modes 1 and 2 have two-bit codes and
    // take a quarter of the blocks each, the other modes 1 in 32 each, and the reserved codes 1 in
    // 8 together. Of 20000 blocks that is about 5000, 625 and 2500.
    std::mt19937_64 random(11);
    std::vector<DecodePath> paths{DecodePath::baseline};
    // Running the AVX2 path on a processor without it would stop the test with an illegal
    // instruction, so it joins only when supported.
    if (bc6h_detail::path_supported(DecodePath::avx2)) paths.push_back(DecodePath::avx2);
    for (int n = 0; n < 20000; ++n) {
        Block block;
        for (auto& byte : block) byte = static_cast<std::uint8_t>(random());
        for (const Signedness s : {Signedness::unsigned_half, Signedness::signed_half}) {
            // The reference for all paths, decoded once per signedness. The paths are thus
            // compared with the halves and not just with each other.
            const BlockHalves halves = decode_block_halves(block.data(), s);
            for (const DecodePath path : paths) {
                // A stride wider than the block, with guards that must stay untouched.
                std::array<float, 4 * 14> pixels;
                // Filled anew for each path, so that no path can pass on values another one left
                // behind.
                pixels.fill(-7.0f);
                bc6h_detail::decode_row(path, s, block.data(), 1, pixels.data(), 14);
                for (int y = 0; y < 4; ++y) {
                    for (int i = 0; i < 12; ++i) {
                        // The halves are packed 12 to a row while the floats lie 14 apart: row 2,
                        // column 5 is half 29 but float 33.
                        const std::uint16_t h = halves[12 * y + i];
                        // ASSERT ends the test at the first difference, since a broken path would
                        // otherwise report up to 48 floats for each block.
                        ASSERT_EQ(std::bit_cast<std::uint32_t>(pixels[14 * y + i]),
                                  std::bit_cast<std::uint32_t>(test::half_to_float(h)))
                            << "half " << std::hex << h << " path " << int(path) << " block " << n;
                    }
                    // The two floats past each row catch stores that are too wide: two vectors of
                    // eight floats would cover 16 and overwrite both guards.
                    ASSERT_EQ(pixels[14 * y + 12], -7.0f);
                    ASSERT_EQ(pixels[14 * y + 13], -7.0f);
                }
            }
        }
    }
}

}  // namespace
}  // namespace blockthaw
