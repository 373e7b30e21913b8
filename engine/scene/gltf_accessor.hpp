#pragma once
// Reading glTF accessors out of their buffers. Files are untrusted: every offset, stride and
// count is checked against the buffer before a byte is read.

#include <cstdint>
#include <span>
#include <vector>

#include <tiny_gltf.h>

#include "engine/base/result.hpp"
#include "engine/scene/gltf_budget.hpp"

namespace engine::scene {

// The bytes of buffer view `index`, once its range is checked against its buffer.
Result<std::span<const uint8_t>> buffer_view_bytes(const tinygltf::Model& model, int index);

// The accessor's elements as `components` floats each, flattened. Normalised integer components
// are mapped to 0..1 (unsigned) or -1..1 (signed); an accessor without a buffer view is all zeros.
// The values' memory is taken from `budget` first.
Result<std::vector<float>> read_floats(const tinygltf::Model& model, int accessor, int components, ReadBudget& budget);

// The accessor's elements as `components` unsigned integers each (from 8-, 16- or 32-bit data).
Result<std::vector<uint32_t>> read_unsigned(const tinygltf::Model& model, int accessor, int components,
                                            ReadBudget& budget);

}  // namespace engine::scene
