#pragma once
// Quaternions in data (files, messages, settings) are written x, y, z, w with the Hamilton
// product; glm's constructor takes w first. Build them through this helper only.

#include <glm/gtc/quaternion.hpp>

namespace engine::math {

// The quaternion x·i + y·j + z·k + w, as stored in data.
inline glm::quat quat_from_xyzw(float x, float y, float z, float w) { return glm::quat(w, x, y, z); }

}  // namespace engine::math
