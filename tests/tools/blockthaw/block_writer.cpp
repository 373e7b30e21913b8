/*
 * Turns a mode's header text into a list of single bits, writes those bits and the pixel indices
 * into a 16-byte block, and converts halves to floats for comparison. A block is filled strictly
 * in order: header, then the partition for two-region modes, then sixteen indices. One running bit
 * position ties these steps together, so a wrong header length would shift everything after it.
 * The position is therefore checked after the header and again at the end, where it must be 128.
 */
#include "tests/tools/blockthaw/block_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace blockthaw::test {
namespace {

// The array index is the mode number, so entry 0 is an empty filler that lets modes 1..14 be used
// without an offset. The code is the value written through the header's m bits: two of them in
// modes 1 and 2, five in the rest.
struct ModeLayout {
    unsigned code;
    const char* header;
};

// clang-format off
const ModeLayout layouts[15] = {
    {0, ""},
    {0x00, "m[1:0] g2[4] b2[4] b3[4] r0[9:0] g0[9:0] b0[9:0] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] "
           "b1[4:0] b3[1] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
    {0x01, "m[1:0] g2[5] g3[4] g3[5] r0[6:0] b3[0] b3[1] b2[4] g0[6:0] b2[5] b3[2] g2[4] b0[6:0] b3[3] "
           "b3[5] b3[4] r1[5:0] g2[3:0] g1[5:0] g3[3:0] b1[5:0] b2[3:0] r2[5:0] r3[5:0]"},
    {0x02, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[4:0] r0[10] g2[3:0] g1[3:0] g0[10] b3[0] g3[3:0] b1[3:0] "
           "b0[10] b3[1] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
    {0x06, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10] g3[4] g2[3:0] g1[4:0] g0[10] g3[3:0] b1[3:0] "
           "b0[10] b3[1] b2[3:0] r2[3:0] b3[0] b3[2] r3[3:0] g2[4] b3[3]"},
    {0x0A, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10] b2[4] g2[3:0] g1[3:0] g0[10] b3[0] g3[3:0] "
           "b1[4:0] b0[10] b2[3:0] r2[3:0] b3[1] b3[2] r3[3:0] b3[4] b3[3]"},
    {0x0E, "m[4:0] r0[8:0] b2[4] g0[8:0] g2[4] b0[8:0] b3[4] r1[4:0] g3[4] g2[3:0] g1[4:0] b3[0] g3[3:0] "
           "b1[4:0] b3[1] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
    {0x12, "m[4:0] r0[7:0] g3[4] b2[4] g0[7:0] b3[2] g2[4] b0[7:0] b3[3] b3[4] r1[5:0] g2[3:0] g1[4:0] "
           "b3[0] g3[3:0] b1[4:0] b3[1] b2[3:0] r2[5:0] r3[5:0]"},
    {0x16, "m[4:0] r0[7:0] b3[0] b2[4] g0[7:0] g2[5] g2[4] b0[7:0] g3[5] b3[4] r1[4:0] g3[4] g2[3:0] "
           "g1[5:0] g3[3:0] b1[4:0] b3[1] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
    {0x1A, "m[4:0] r0[7:0] b3[1] b2[4] g0[7:0] b2[5] g2[4] b0[7:0] b3[5] b3[4] r1[4:0] g3[4] g2[3:0] "
           "g1[4:0] b3[0] g3[3:0] b1[5:0] b2[3:0] r2[4:0] b3[2] r3[4:0] b3[3]"},
    {0x1E, "m[4:0] r0[5:0] g3[4] b3[0] b3[1] b2[4] g0[5:0] g2[5] b2[5] b3[2] g2[4] b0[5:0] g3[5] b3[3] "
           "b3[5] b3[4] r1[5:0] g2[3:0] g1[5:0] g3[3:0] b1[5:0] b2[3:0] r2[5:0] r3[5:0]"},
    {0x03, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[9:0] g1[9:0] b1[9:0]"},
    {0x07, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[8:0] r0[10] g1[8:0] g0[10] b1[8:0] b0[10]"},
    {0x0B, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[7:0] r0[10:11] g1[7:0] g0[10:11] b1[7:0] b0[10:11]"},
    {0x0F, "m[4:0] r0[9:0] g0[9:0] b0[9:0] r1[3:0] r0[10:15] g1[3:0] g0[10:15] b1[3:0] b0[10:15]"},
};
// clang-format on

const std::array<int, 32> region1_anchor{15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                         15, 2,  8,  2,  2,  8,  8,  15, 2,  8,  2,  2,  8,  8,  2,  2};

// The block starts as zeros and bits are only ever set, so a zero bit just moves the position on.
// At most 128 bits fit.
class BitWriter {
public:
    // Takes one bit of value, counted from its lowest. At position 13 it lands in byte 1 as bit 5.
    void put(std::uint32_t value, int bit) {
        if ((value >> bit) & 1) block_[pos_ / 8] |= static_cast<std::uint8_t>(1 << (pos_ % 8));
        ++pos_;
    }
    // Lowest bit first; bits of value at count and above are dropped.
    void put_bits(std::uint32_t value, int count) {
        for (int b = 0; b < count; ++b) put(value, b);
    }
    int position() const { return pos_; }
    const Block& block() const { return block_; }

private:
    Block block_{};
    int pos_ = 0;
};

}  // namespace

std::vector<FieldBit> header_layout(int mode) {
    std::vector<FieldBit> bits;
    std::istringstream tokens(layouts[mode].header);
    std::string token;
    while (tokens >> token) {
        // name[a:b] or name[a]
        const auto open = token.find('[');
        const std::string name = token.substr(0, open);
        const std::string range = token.substr(open + 1, token.size() - open - 2);
        const auto colon = range.find(':');
        const int a = std::stoi(range.substr(0, colon));
        const int b = colon == std::string::npos ? a : std::stoi(range.substr(colon + 1));
        // The text after the colon is stored first. "r1[4:0]" gives bits 0, 1, 2, 3, 4, while
        // "r0[10:11]" counts down and gives 11, then 10. A lone "g2[4]" has both ends equal and
        // gives one bit.
        const int step = a >= b ? 1 : -1;
        for (int bit = b;; bit += step) {
            bits.push_back({name, bit});
            // Tested after the push so that the end bit is included in both directions.
            if (bit == a) break;
        }
    }
    return bits;
}

Block write_block(int mode, const std::map<std::string, std::uint32_t>& fields, int partition,
                  const std::array<int, 16>& indices) {
    BitWriter out;
    for (const FieldBit& f : header_layout(mode)) {
        const auto found = fields.find(f.field);
        // The mode code comes from the table, so an "m" entry in fields has no effect.
        const std::uint32_t value = f.field == "m" ? layouts[mode].code : (found == fields.end() ? 0 : found->second);
        out.put(value, f.bit);
    }
    const bool two_regions = mode <= 10;
    // The rest must fill the block exactly: 77 + 5 + (16 * 3 - 2) = 128 with two regions, 65 + (16
    // * 4 - 1) = 128 with one.
    EXPECT_EQ(out.position(), two_regions ? 77 : 65) << "mode " << mode;
    if (two_regions) out.put_bits(static_cast<std::uint32_t>(partition), 5);
    const int index_bits = two_regions ? 3 : 4;
    for (int p = 0; p < 16; ++p) {
        // Pixel 0 is an anchor in every mode, and two-region modes have a second one looked up by
        // partition, which must then be 0..31. An anchor's top bit is not stored, so its index
        // must be below 4 with 3-bit indices or below 8 with 4-bit ones.
        const bool anchor = p == 0 || (two_regions && p == region1_anchor[partition]);
        out.put_bits(static_cast<std::uint32_t>(indices[p]), anchor ? index_bits - 1 : index_bits);
    }
    EXPECT_EQ(out.position(), 128);
    return out.block();
}

float half_to_float(std::uint16_t half) {
    const int exponent = (half >> 10) & 31;
    const int mantissa = half & 1023;
    float magnitude;
    if (exponent == 0) {
        // Subnormals have no implied leading one: pattern 0x0001 is 2^-24.
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    } else if (exponent == 31) {
        magnitude = mantissa == 0 ? INFINITY : NAN;
    } else {
        // The implied one is added as 1024, and 25 is the bias 15 plus the 10 mantissa bits.
        // 0x3C00 has exponent 15, giving 1024 * 2^-10 = 1.
        magnitude = std::ldexp(static_cast<float>(1024 + mantissa), exponent - 25);
    }
    // Negating instead of subtracting keeps the sign of zero: 0x8000 becomes -0.0, which matters
    // where results are compared bit by bit.
    return (half & 0x8000) ? -magnitude : magnitude;
}

}  // namespace blockthaw::test
