#pragma once
// Counts every allocation through the global operator new of the benchmark program.

#include <cstdint>

namespace bench {

uint64_t allocation_count();

}  // namespace bench
