#pragma once
// JSON forms of the geometry in exported map files: a point or a colour is an array of exactly
// three numbers; a transform is an array of exactly sixteen numbers, column after column. Record
// fields of these types read and write through the JSON layer like any other field.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "src/core/json_record.hpp"

namespace brickfire::json {

template <>
void decode<glm::vec3>(const Value& value, glm::vec3& out);
template <>
Value encode<glm::vec3>(const glm::vec3& value);

template <>
void decode<glm::mat4>(const Value& value, glm::mat4& out);
template <>
Value encode<glm::mat4>(const glm::mat4& value);

}  // namespace brickfire::json
