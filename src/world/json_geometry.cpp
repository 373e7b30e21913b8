/*
 * Converts vectors and 4x4 matrices between glm types and flat JSON arrays: decoding reads element
 * by element through the shared float decoder, encoding hands a vector of floats to the existing
 * encoder.
 */
#include "src/world/json_geometry.hpp"

#include <string>

namespace brickfire::json {

template <>
void decode<glm::vec3>(const Value& value, glm::vec3& out) {
    const std::vector<Value>& numbers = exact_array(value, 3, "an array of 3 numbers");
    for (glm::length_t i = 0; i < 3; ++i) {
        out[i] = detail::decode_f32(numbers[static_cast<size_t>(i)]);
    }
}

template <>
Value encode<glm::vec3>(const glm::vec3& value) {
    return encode(std::vector<float>{value.x, value.y, value.z});
}

template <>
void decode<glm::mat4>(const Value& value, glm::mat4& out) {
    const std::vector<Value>& numbers = exact_array(value, 16, "an array of 16 numbers");
    for (glm::length_t column = 0; column < 4; ++column) {
        for (glm::length_t row = 0; row < 4; ++row) {
            // glm indexes the column first, so number 12 of the array lands in out[3][0], the x
            // translation. The encoder below walks in the same order, which keeps a round trip
            // exact in layout.
            out[column][row] = detail::decode_f32(numbers[static_cast<size_t>(column * 4 + row)]);
        }
    }
}

template <>
Value encode<glm::mat4>(const glm::mat4& value) {
    std::vector<float> numbers;
    for (glm::length_t column = 0; column < 4; ++column) {
        for (glm::length_t row = 0; row < 4; ++row) {
            numbers.push_back(value[column][row]);
        }
    }
    return encode(numbers);
}

}  // namespace brickfire::json
