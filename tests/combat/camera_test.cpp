// The first-person camera: its spawn and start view, mouse look, the mode switch, free flight
// and the eye on the body.

#include <cmath>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/physics/interpolation.hpp"
#include "engine/render/camera.hpp"
#include "engine/window/window.hpp"
#include "tests/combat/player_app.hpp"

namespace brickfire::combat::testing {
namespace {

using engine::math::Transform;

// Compares each axis by itself, so a failure tells which one is off.
void expect_near(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Adds to the player app what the camera systems read from a window: a primary window entity whose
// cursor grab can be switched, and a mouse motion resource that the tests fill by hand.
class CameraApp : public PlayerApp {
protected:
    CameraApp() {
        app.insert_resource(engine::window::AccumulatedMouseMotion{});
        window = world().spawn(engine::window::Window{}, engine::window::PrimaryWindow{});
        scene::add_scene_systems<scene::Startup>(world(),
                                                 engine::app::system("spawn_player_camera", &spawn_player_camera));
        scene::add_scene_systems<scene::Update>(world(), camera_systems());
    }

    // Spawns the player and the camera, standing on the floor.
    void start() {
        floor();
        spawn_at({0.0f, 1.02f, 0.0f});
        // Needs exactly one PlayerCamera to exist by now. Settings, environment variables and the
        // mode that shape the start view must therefore be set before start() is called.
        camera = std::get<0>(*world().query<engine::ecs::With<PlayerCamera>>().single());
    }
    const Transform& view() { return *world().get<Transform>(camera); }
    Transform& view_mut() { return *world().get_mut<Transform>(camera); }
    void grab(bool grabbed) {
        world().get_mut<engine::window::Window>(window)->cursor.grab =
            grabbed ? engine::window::CursorGrab::Locked : engine::window::CursorGrab::None;
    }
    // One frame with this mouse motion.
    void look(glm::vec2 motion) {
        // The motion is in place for one frame and cleared afterwards, otherwise each later
        // steps() would turn the view again.
        world().res_mut<engine::window::AccumulatedMouseMotion>().delta = motion;
        steps();
        world().res_mut<engine::window::AccumulatedMouseMotion>().delta = glm::vec2(0.0f);
    }

    Entity window;
    Entity camera;
};

TEST_F(CameraApp, SpawnsWithTheSettingsViewAndSensitivity) {
    world().res_mut<settings::Settings>().fov = 70.0f;
    start();
    const auto* projection = world().get<engine::render::PerspectiveProjection>(camera);
    ASSERT_NE(projection, nullptr);
    // The setting is in degrees, the projection's field of view in radians.
    EXPECT_FLOAT_EQ(projection->fov_y, 70.0f * std::numbers::pi_v<float> / 180.0f);
    EXPECT_EQ(projection->near, 0.1f);
    EXPECT_EQ(projection->far, 5000.0f);
    const auto* look = world().get<PlayerCamera>(camera);
    EXPECT_EQ(look->fly_speed, 10.0f);
    EXPECT_FLOAT_EQ(look->look_sensitivity, 0.0025f);
    expect_near(view().forward(), {0.0f, 0.0f, -1.0f});
}

// The results lie on 0.0005 + 0.004 x setting, with the setting first clamped to 0..1: 0.5 gives
// 0.0025, 3 counts as 1 and gives 0.0045, -1 counts as 0 and gives 0.0005.
TEST(LookSensitivity, ScalesTheClampedSetting) {
    EXPECT_FLOAT_EQ(look_sensitivity_for(0.5f), 0.0025f);
    EXPECT_FLOAT_EQ(look_sensitivity_for(1.0f), 0.0045f);
    EXPECT_FLOAT_EQ(look_sensitivity_for(3.0f), 0.0045f);
    EXPECT_FLOAT_EQ(look_sensitivity_for(-1.0f), 0.0005f);
}

struct PoseCase {
    const char* name;
    std::string cam;
    glm::vec3 eye;
    glm::vec3 forward;
};

class CameraPose : public CameraApp, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(CameraPose, ComesFromBkfrCamOrIsTheOrigin) {
    env::set("BKFR_CAM", GetParam().cam);
    env::set("BKFR_YAW", "90");  // ignored while BKFR_CAM is set
    // In walk mode the first frame would move the eye to the body's eye height and hide the
    // position under test.
    world().insert_resource(CameraMode::Fly);
    start();
    expect_near(view().translation, GetParam().eye);
    expect_near(view().forward(), GetParam().forward);
    // Looking straight up, or at the eye's own position, leaves a look-at rotation without a
    // usable axis; the result must still be a unit quaternion.
    EXPECT_NEAR(glm::length(view().rotation), 1.0f, 1e-5f);
}

// The six numbers are the eye, then the target; blanks after a comma are accepted. A list that is
// too short or holds a nan is dropped as a whole, and the view falls back to the origin facing
// minus z.
INSTANTIATE_TEST_SUITE_P(Values, CameraPose,
                         ::testing::Values(PoseCase{"LooksAtTheTarget", "0,2,0, 3,2,0", {0, 2, 0}, {1, 0, 0}},
                                           PoseCase{
                                               "TargetAtTheEyeLooksAlongMinusZ", "1,1,1,1,1,1", {1, 1, 1}, {0, 0, -1}},
                                           PoseCase{"StraightUp", "0,0,0,0,5,0", {0, 0, 0}, {0, 1, 0}},
                                           PoseCase{"FiveNumbersIgnored", "1,2,3,4,5", {0, 0, 0}, {0, 0, -1}},
                                           PoseCase{"NotANumberIgnored", "0,0,0,nan,0,0", {0, 0, 0}, {0, 0, -1}}),
                         [](const auto& info) { return info.param.name; });

struct ViewCase {
    const char* name;
    const char* yaw;
    const char* pitch;
    glm::vec3 forward;
};

class StartView : public CameraApp, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(StartView, TurnsByBkfrYawAndPitchInDegrees) {
    // A null entry leaves the variable unset, which is a different case from an unreadable value.
    if (GetParam().yaw != nullptr) env::set("BKFR_YAW", GetParam().yaw);
    if (GetParam().pitch != nullptr) env::set("BKFR_PITCH", GetParam().pitch);
    start();
    expect_near(view().forward(), GetParam().forward);
}

// A positive yaw turns left, so 90 degrees faces minus x. A pitch of 30 gives sin 30 = 0.5 upwards
// and cos 30 = 0.866 forwards. Unreadable or non-finite text counts as no turn.
INSTANTIATE_TEST_SUITE_P(Values, StartView,
                         ::testing::Values(ViewCase{"None", nullptr, nullptr, {0, 0, -1}},
                                           ViewCase{"YawLeft", "90", nullptr, {-1, 0, 0}},
                                           ViewCase{"PitchUp", nullptr, "30", {0, 0.5f, -0.8660254f}},
                                           ViewCase{"LeadingSpaceUnreadable", " 90", nullptr, {0, 0, -1}},
                                           ViewCase{"NotANumberUnreadable", "nan", "inf", {0, 0, -1}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CameraApp, TheMouseTurnsTheViewOnlyWhileTheCursorIsGrabbed) {
    start();
    look({100.0f, 40.0f});
    expect_near(view().forward(), {0, 0, -1});

    // Turns the camera directly, since the mouse has no effect yet, to show that the body's
    // heading is copied even without a grab.
    view_mut().rotation = from_euler_yxz(0.3f, 0.0f, 0.0f);
    steps();
    EXPECT_NEAR(player().yaw, 0.3f, 1e-5f) << "the body's heading follows the camera in every frame";

    grab(true);
    look({100.0f, 40.0f});
    const glm::vec3 euler = euler_yxz(view().rotation);
    // 0.3 - 100 x 0.0025 = 0.05: moving the mouse right lowers the yaw.
    EXPECT_NEAR(euler.x, 0.3f - 100.0f * 0.0025f, 1e-5f);
    EXPECT_NEAR(euler.y, -40.0f * 0.0025f, 1e-5f) << "moving the mouse down looks down";
    EXPECT_NEAR(player().yaw, euler.x, 1e-5f);

    world().res_mut<settings::Settings>().invert_y = true;
    // The pitch is -0.1 from the move before; the inverted 40 x 0.0025 adds 0.1 and brings it back
    // to level.
    look({0.0f, 40.0f});
    EXPECT_NEAR(euler_yxz(view().rotation).y, 0.0f, 1e-5f) << "inverted, moving down looks up";
}

TEST_F(CameraApp, LookingStraightUpOrDownStopsJustShortOfVertical) {
    start();
    grab(true);
    view_mut().rotation = from_euler_yxz(0.0f, 0.0f, 0.2f);  // a roll the mouse look drops
    // 100000 x 0.0025 is 250 radians, many full turns, so without a limit the view would end up
    // anywhere.
    look({0.0f, -100000.0f});
    // The limit is a quarter turn less 0.01: 1.5707963 - 0.01.
    EXPECT_NEAR(euler_yxz(view().rotation).y, 1.5607964f, 2e-6f);
    EXPECT_NEAR(euler_yxz(view().rotation).z, 0.0f, 1e-4f);
    look({0.0f, 100000.0f});
    EXPECT_NEAR(euler_yxz(view().rotation).y, -1.5607964f, 2e-6f);
}

TEST_F(CameraApp, TheFreeCameraKeyTogglesOncePerPress) {
    start();
    engine::log::Capture capture;
    press(KeyCode::KeyV);
    // The key stays down over five frames, and the mode must change in the first one only.
    steps(5);
    EXPECT_EQ(world().res<CameraMode>(), CameraMode::Fly);
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "camera mode: Fly"));
    release(KeyCode::KeyV);
    // Released and pressed again with no frame between, this still has to count as a new press.
    press(KeyCode::KeyV);
    steps();
    EXPECT_EQ(world().res<CameraMode>(), CameraMode::Walk);
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "camera mode: Walk"));
}

// The velocity is in metres per second and also the expected displacement, because the flight
// lasts 64 steps, which is one second.
struct FlyCase {
    const char* name;
    std::vector<KeyCode> keys;
    glm::vec3 velocity;
};

class FreeFlight : public CameraApp, public ::testing::WithParamInterface<FlyCase> {};

TEST_P(FreeFlight, FliesAtTenMetresASecondFourTimesWithShift) {
    start();
    world().insert_resource(CameraMode::Fly);
    // Starts from a known point in the air, which is subtracted again below.
    view_mut().translation = glm::vec3(0.0f, 5.0f, 0.0f);
    for (KeyCode key : GetParam().keys) press(key);
    steps(64);
    expect_near(view().translation - glm::vec3(0.0f, 5.0f, 0.0f), GetParam().velocity, 1e-3f);
}

// 1 / sqrt(2), the share of each axis when two directions are held. The combined direction is
// normalised, so flying diagonally is not faster.
constexpr float half_root2 = 0.70710678f;

// Sprinting gives 4 x 10 = 40, or about 28.3 on each of the two axes. E and Space both go up, Q
// and ControlLeft both down. Opposite keys sum to a zero vector, which must give no movement
// rather than the nan of normalising it.
INSTANTIATE_TEST_SUITE_P(
    Keys, FreeFlight,
    ::testing::Values(FlyCase{"ForwardAndUp", {KeyCode::KeyW, KeyCode::KeyE}, {0, 10 * half_root2, -10 * half_root2}},
                      FlyCase{"Sprinting",
                              {KeyCode::KeyW, KeyCode::Space, KeyCode::ShiftLeft},
                              {0, 40 * half_root2, -40 * half_root2}},
                      FlyCase{"RightAndDown", {KeyCode::KeyD, KeyCode::KeyQ}, {10 * half_root2, -10 * half_root2, 0}},
                      FlyCase{"UpAndDownCancel", {KeyCode::KeyE, KeyCode::ControlLeft}, {0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST_F(CameraApp, WalkingTheCameraRidesAtEyeHeightAndFlyingItStays) {
    start();
    steps();
    // The eye rides 0.7 above the body's position.
    expect_near(view().translation, position() + glm::vec3(0.0f, 0.7f, 0.0f));
    world().insert_resource(CameraMode::Fly);
    // A copy, not a reference: view() refers to the live component, which would compare equal to
    // itself below.
    const glm::vec3 left = view().translation;
    engine::physics::teleport(world(), root, Transform::from_translation({3.0f, 1.01f, 3.0f}));
    steps();
    EXPECT_EQ(view().translation, left);
}

}  // namespace
}  // namespace brickfire::combat::testing
