#pragma once
// Builds BC6H blocks bit by bit from the per-mode bit layouts as the format's description writes
// them: "name[a:b]" stores bits b, b +- 1, ..., a of the field in that order, lowest block bit first.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace blockthaw::test {

using Block = std::array<std::uint8_t, 16>;

struct FieldBit {
    std::string field;  // "m" for the mode code, else "r0" .. "b3"
    int bit;
};

// The header bits of a mode (1..14) in block order, mode code first.
std::vector<FieldBit> header_layout(int mode);

// Writes a block of the given mode (1..14): header fields by name ("r0", "g2", ...; missing ones are
// zero), the partition (two-region modes) and one index per pixel (anchor indices one bit short).
Block write_block(int mode, const std::map<std::string, std::uint32_t>& fields, int partition,
                  const std::array<int, 16>& indices);

// A half bit pattern as float, straight from the binary16 definition.
float half_to_float(std::uint16_t half);

}  // namespace blockthaw::test
