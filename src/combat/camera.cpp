/*
 * Spawns the first-person camera and moves it each frame. Its rotation belongs to the mouse look
 * in both modes, while its position comes either from free flight or from the player's body,
 * depending on the CameraMode resource. Angles are taken out of the quaternion, changed and put
 * back through a pair of conversion functions that must keep the same yaw, pitch, roll order. The
 * player's heading is copied from the camera, so the camera leads and the body follows.
 */
#include "src/combat/camera.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/trigonometric.hpp>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/combat/player.hpp"
#include "src/core/controls.hpp"
#include "src/core/decimal.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"

namespace brickfire::combat {
namespace {

using engine::math::Transform;
using engine::window::KeyCode;

constexpr float fly_speed = 10.0f;         // m/s
constexpr float fly_sprint_factor = 4.0f;  // while left Shift is held
constexpr float max_pitch = 1.5607964f;    // rad, a hundredth short of straight up or down
constexpr float degrees_to_radians = 0.017453292f;
constexpr float near_plane = 0.1f;    // m
constexpr float far_plane = 5000.0f;  // m

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::combat::camera"); }

// A whole-value angle switch in radians; unset, unreadable or not finite gives 0.
float angle_switch(std::string_view name) {
    // The finite check matters because text may parse to infinity or NaN, which would spoil the
    // whole rotation built from the angle.
    const std::optional<std::string> text = env::get(name);
    const std::optional<float> degrees = text ? parse_float(*text) : std::nullopt;
    return degrees && std::isfinite(*degrees) ? *degrees * degrees_to_radians : 0.0f;
}

// The camera's start pose from BKFR_CAM, or the origin looking along -Z.
Transform start_pose() {
    Transform pose;
    const std::optional<std::string> text = env::get("BKFR_CAM");
    const auto numbers = text ? parse_float_list(*text) : std::nullopt;
    // All six numbers or none: a list of any other length leaves the default pose.
    if (numbers && numbers->size() == 6) {
        const auto& n = *numbers;
        pose.translation = glm::vec3(n[0], n[1], n[2]);
        pose = pose.looking_at(glm::vec3(n[3], n[4], n[5]), glm::vec3(0.0f, 1.0f, 0.0f));
    }
    return pose;
}

}  // namespace

std::optional<bool> cursor_grabbed(engine::Sys& sys) {
    const auto window = sys.query<engine::window::Window, engine::ecs::With<engine::window::PrimaryWindow>>().single();
    if (!window) return std::nullopt;
    return std::get<1>(*window).cursor.grab != engine::window::CursorGrab::None;
}

std::string_view camera_mode_name(CameraMode mode) { return mode == CameraMode::Fly ? "Fly" : "Walk"; }

glm::vec3 euler_yxz(const glm::quat& rotation) {
    const glm::mat3 m = glm::mat3_cast(rotation);  // m[column][row]
    // In Ry * Rx * Rz the element m[2][1] is -sin(pitch). Rounding can push it slightly past 1,
    // where asin gives NaN, hence the clamp.
    const float pitch = std::asin(-std::clamp(m[2][1], -1.0f, 1.0f));
    if (std::abs(m[2][1]) < 0.9999999f) {
        return {std::atan2(m[2][0], m[2][2]), pitch, std::atan2(m[0][1], m[1][1])};
    }
    // Looking straight up or down, cos(pitch) is 0, so both atan2 calls above would work on nearly
    // 0, 0. Yaw and roll then turn about the same axis, so the whole turn is reported as yaw.
    return {std::atan2(-m[0][2], m[0][0]), pitch, 0.0f};
}

// The rightmost factor acts first: roll, then pitch, then yaw about the vertical. Any other order
// would no longer match euler_yxz.
glm::quat from_euler_yxz(float yaw, float pitch, float roll) {
    return glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f)) *
           glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
}

// The offset keeps the mouse working at the lowest setting: 0 gives 0.0005, 0.5 gives 0.0025 and 1
// gives 0.0045.
float look_sensitivity_for(float sensitivity) { return std::clamp(sensitivity, 0.0f, 1.0f) * 0.004f + 0.0005f; }

void spawn_player_camera(engine::Sys& sys) {
    const auto& settings = sys.res<settings::Settings>();
    const Transform pose = start_pose();
    // At 0 or 180 degrees a perspective projection degenerates, so the setting is held inside that
    // range.
    const float fov_degrees = std::clamp(settings.fov, 1.0f, 179.0f);
    sys.commands().spawn(engine::render::Camera{},
                         engine::render::PerspectiveProjection{
                             .fov_y = glm::radians(fov_degrees), .near = near_plane, .far = far_plane, .aspect = 1.0f},
                         PlayerCamera{fly_speed, look_sensitivity_for(settings.sensitivity)}, pose,
                         engine::math::GlobalTransform::from(pose));
}

void apply_view_override(engine::Sys& sys) {
    if (env::is_set("BKFR_CAM")) return;
    const auto camera = sys.query<engine::ecs::Mut<Transform>, engine::ecs::With<PlayerCamera>>().single();
    if (!camera) return;
    // This replaces the rotation instead of adding to it; with neither switch set the camera looks
    // along -Z.
    std::get<1>(*camera).rotation = from_euler_yxz(angle_switch("BKFR_YAW"), angle_switch("BKFR_PITCH"), 0.0f);
}

void toggle_camera_mode(engine::Sys& sys) {
    if (!controls::action_just_pressed(controls::action_input(sys), controls::ControlAction::FreeCamera)) return;
    auto& mode = sys.res_mut<CameraMode>();
    mode = mode == CameraMode::Walk ? CameraMode::Fly : CameraMode::Walk;
    logger()->info("camera mode: {}", camera_mode_name(mode));
}

void mouse_look(engine::Sys& sys) {
    const auto camera = sys.query<Transform, PlayerCamera>().single();
    if (!camera) return;
    const auto& [entity, transform, look] = *camera;
    glm::quat rotation = transform.rotation;
    const auto* motion = sys.resource<engine::window::AccumulatedMouseMotion>();
    // An unknown grab state counts as not grabbed, so the view stays still while the cursor is
    // free.
    if (motion != nullptr && motion->delta != glm::vec2(0.0f) && cursor_grabbed(sys).value_or(false)) {
        const glm::vec3 euler = euler_yxz(rotation);
        const auto* settings = sys.resource<settings::Settings>();
        const float dy = settings != nullptr && settings->invert_y ? -motion->delta.y : motion->delta.y;
        // Positive yaw turns left, so motion to the right is subtracted: 100 units at 0.0025 turn
        // the view 0.25 rad to the right.
        const float yaw = euler.x - motion->delta.x * look.look_sensitivity;
        // The limit keeps the pitch off the vertical, where euler_yxz can no longer tell yaw from
        // roll.
        const float pitch = std::clamp(euler.y - look.look_sensitivity * dy, -max_pitch, max_pitch);
        rotation = from_euler_yxz(yaw, pitch, 0.0f);
        sys.world().get_mut<Transform>(entity)->rotation = rotation;
    }
    // Runs without mouse motion too, so the heading also takes over a start view set by the
    // switches.
    if (auto player = sys.query<engine::ecs::Mut<Player>>().single()) {
        std::get<1>(*player).yaw = euler_yxz(rotation).x;
    }
}

void fly_camera(engine::Sys& sys) {
    const auto camera = sys.query<engine::ecs::Mut<Transform>, PlayerCamera>().single();
    if (!camera) return;
    auto& [entity, transform, look] = *camera;
    const controls::ActionInput input = controls::action_input(sys);
    const auto held = [&](controls::ControlAction action) { return controls::action_pressed(input, action); };
    glm::vec3 d(0.0f);
    if (held(controls::ControlAction::Forward)) d += transform.forward();
    if (held(controls::ControlAction::Back)) d -= transform.forward();
    if (held(controls::ControlAction::Right)) d += transform.right();
    if (held(controls::ControlAction::Left)) d -= transform.right();
    if (held(controls::ControlAction::Jump) || input.keys.pressed(KeyCode::KeyE)) d.y += 1.0f;
    if (input.keys.pressed(KeyCode::KeyQ) || input.keys.pressed(KeyCode::ControlLeft)) d.y -= 1.0f;
    const float factor = input.keys.pressed(KeyCode::ShiftLeft) ? fly_sprint_factor : 1.0f;
    // Scales d to unit length, so forward plus right (length 1.414) is no faster than forward
    // alone. With no key held, or with opposite keys cancelling out, the length is 0 and the
    // inverse infinite; the isnormal test then leaves before a NaN reaches the position.
    const float inverse = 1.0f / glm::length(d);
    if (!(std::isnormal(inverse) && inverse > 0.0f)) return;
    const float dt = sys.res<engine::app::VirtualTime>().delta_secs();
    transform.translation += d * inverse * look.fly_speed * factor * dt;
}

void follow_camera_target(engine::Sys& sys) {
    const auto player = sys.query<Transform, engine::ecs::With<Player>>().single();
    const auto camera = sys.query<engine::ecs::Mut<Transform>, engine::ecs::With<PlayerCamera>>().single();
    if (!player || !camera) return;
    // Only the position is set, since the rotation is mouse_look's; returning from Fly therefore
    // jumps back to the body but keeps the view direction.
    std::get<1>(*camera).translation = std::get<1>(*player).translation + glm::vec3(0.0f, eye_height, 0.0f);
}

engine::app::SystemConfigs camera_systems() {
    // mouse_look comes before fly_camera so that flight follows this frame's view direction. The
    // two run conditions exclude each other, so a single system decides the position.
    return engine::app::chain(BKFR_SYSTEM(toggle_camera_mode), BKFR_SYSTEM(mouse_look),
                              BKFR_SYSTEM(fly_camera).run_if(scene::state_byte_equals(CameraMode::Fly)),
                              BKFR_SYSTEM(follow_camera_target).run_if(scene::state_byte_equals(CameraMode::Walk)));
}

}  // namespace brickfire::combat
