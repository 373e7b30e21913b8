#pragma once
// The first-person camera of a game scene: its spawn (BKFR_CAM places it), the start view
// (BKFR_YAW, BKFR_PITCH), mouse look, the switch between riding on the body and flying freely,
// the free flight and the eye on the body.

#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "src/combat/player_camera.hpp"

namespace brickfire::combat {

// Whether the camera rides on the player's body or flies freely.
enum class CameraMode : uint8_t { Walk = 0, Fly = 1 };

// "Walk" or "Fly".
std::string_view camera_mode_name(CameraMode mode);

// Whether the primary window's cursor is grabbed (locked or confined); none without exactly one
// primary window.
std::optional<bool> cursor_grabbed(engine::Sys& sys);

// The set of the per-frame camera systems; camera effects order themselves after it.
struct CameraSet {};

// Eye height above the player's origin, metres.
inline constexpr float eye_height = 0.7f;

// Yaw, pitch and roll (radians) of the rotation Ry(yaw) * Rx(pitch) * Rz(roll).
glm::vec3 euler_yxz(const glm::quat& rotation);
glm::quat from_euler_yxz(float yaw, float pitch, float roll);

// Radians turned per unit of mouse motion for the settings' sensitivity (clamped to 0..1).
float look_sensitivity_for(float sensitivity);

// Scene Startup: spawns the camera with PlayerCamera, the settings' field of view, and the pose
// BKFR_CAM gives ("ex,ey,ez,tx,ty,tz": the eye and a point looked at), else the origin.
void spawn_player_camera(engine::Sys& sys);

// Scene Startup, after the player and the camera: unless BKFR_CAM is set, turns the camera by
// BKFR_YAW and BKFR_PITCH (degrees; unreadable values count as 0).
void apply_view_override(engine::Sys& sys);

// Scene Update: the free-camera action flips CameraMode.
void toggle_camera_mode(engine::Sys& sys);

// Scene Update: turns the camera with the mouse while the cursor is grabbed; the player's heading
// follows the camera's yaw every frame.
void mouse_look(engine::Sys& sys);

// Scene Update, Fly mode: moves the camera with the movement actions, E/Q/left Control up and
// down, left Shift four times as fast.
void fly_camera(engine::Sys& sys);

// Scene Update, Walk mode: the camera at the player's eye.
void follow_camera_target(engine::Sys& sys);

// toggle_camera_mode, mouse_look, fly_camera (while CameraMode is Fly) and follow_camera_target
// (while it is Walk), chained in this order.
engine::app::SystemConfigs camera_systems();

}  // namespace brickfire::combat
