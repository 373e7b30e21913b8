#pragma once

#include <cstdint>
#include <string>

namespace brickfire::format {

// Decimal text with a plain space (code 32) before every group of three digits counted from
// the right and "-" in front of negative values: 1234567 gives "1 234 567". Never fails.
std::string format_thousands(int32_t value);

}  // namespace brickfire::format
