/*
 * Runs the audio plugin inside a full app and checks what comes out of the mixer. Most tests write
 * a sine tone, load it through the asset server, spawn a player, and then alternate app frames
 * with loopback mixes. An app frame carries settings, transforms and finished playback between the
 * world and the output, while a mix moves playback forward, so a test must run a frame after a mix
 * before it looks for a despawn. Loudness is measured as mean power and compared as ratios. The
 * system device cases run in child processes against the wall clock instead.
 */
#include "engine/audio/audio_plugin.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/asset/asset_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "tests/engine/audio/sound_files.hpp"
#include "tests/support/temp_folder.hpp"

namespace engine::audio {
namespace {

using math::GlobalTransform;
using math::Transform;

// Rate of both the loopback device and the default tone, so one mixed frame consumes one clip
// frame at speed 1 and 4410 frames last 0.1 s.
constexpr int kRate = 44100;
constexpr double kFrame = 1.0 / 60.0;

// Mean power of each channel of interleaved stereo samples.
struct Loudness {
    double left = 0.0;
    double right = 0.0;
    double total() const { return left + right; }
};

Loudness loudness(const std::vector<float>& stereo) {
    Loudness out;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        out.left += stereo[2 * i] * stereo[2 * i];
        out.right += stereo[2 * i + 1] * stereo[2 * i + 1];
    }
    // Empty input keeps both means at zero; dividing would give NaN, which fails every comparison.
    if (frames > 0) {
        out.left /= static_cast<double>(frames);
        out.right /= static_cast<double>(frames);
    }
    return out;
}

// A real app with the asset, math and audio plugins; sound goes to a loopback device, mixed
// whenever a test asks, so playback time is exactly the frames rendered.
class AudioPluginTest : public ::testing::Test {
public:
    // The device is a parameter so that the system device runs can reuse the whole fixture. The
    // asset root is the temporary folder, which is why clips are loaded by paths relative to it.
    explicit AudioPluginTest(AudioDevice device = AudioDevice::Loopback) {
        app.add_plugin("engine::asset", asset::asset_plugin({.root = folder.path(), .worker_count = 1}));
        app.add_plugin("engine::math", math::math_plugin);
        app.add_plugin("engine::audio", audio_plugin({.device = device, .loopback_rate = kRate}));
    }

    // Writes a tone and loads it, waiting until the load has settled.
    asset::Handle<AudioClip> clip(const char* path, testing::Tone tone = {}) {
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a handle.
        EXPECT_TRUE(testing::write_tone(folder.path() / path, tone));
        return load(path);
    }
    // Returns the handle whether the load succeeded or failed, so tests can also use it for
    // missing and broken files. The wait is bounded: 400 rounds of at least 2 ms, about 0.8 s,
    // after which the handle is returned even if the load is still pending.
    asset::Handle<AudioClip> load(const char* path) {
        auto handle = app.world().res_mut<asset::AssetServer>().load<AudioClip>(path);
        // Frames of no time store the finished load without playing anything.
        for (int i = 0; i < 400 && app.world().res<asset::AssetServer>().pending() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            app.update_with_delta(0.0);
        }
        return handle;
    }
    // An empty handle is accepted too. The transform is attached even to players that are not
    // spatial, so a test can switch `spatial` on a live entity.
    ecs::Entity spawn(const asset::Handle<AudioClip>& handle, PlaybackSettings settings,
                      Transform place = Transform{}) {
        return app.world().spawn(AudioPlayer{handle}, settings, place, GlobalTransform{});
    }
    ecs::Entity spawn_camera(Transform place) { return app.world().spawn(SpatialListener{}, place, GlobalTransform{}); }
    // OpenAL ramps gain changes over its next mix: mixes past the ramp before measuring.
    Loudness play_settled(int frames) {
        // This result is thrown away on purpose. The 2048 frames absorb the ramp, and the second
        // mix below runs without another app frame, so it measures settled gains only.
        play(2048);
        return loudness(output().render(static_cast<size_t>(frames)));
    }
    void frame() { app.update_with_delta(kFrame); }
    // Mixes `frames` frames after running one app frame.
    Loudness play(int frames) {
        // The frame must come first: it brings new players and changed settings to the output
        // before the mix. An ending reached during the mix is therefore only seen by the next
        // frame.
        frame();
        return loudness(output().render(static_cast<size_t>(frames)));
    }
    AudioOutput& output() { return app.world().res_mut<AudioOutput>(); }

    // Declared before the app, so it is created first and destroyed last; the app's asset root
    // exists for as long as the app does.
    engine::testing::TempFolder folder;
    app::App app;
};

TEST_F(AudioPluginTest, OneShotDespawnsAfterItsClipAndLoopKeepsPlaying) {
    auto tone = clip("sounds/beep.wav", {.frames = 4410});
    const ecs::Entity once = spawn(tone, {.mode = PlaybackMode::Despawn});
    const ecs::Entity loop = spawn(tone, {.mode = PlaybackMode::Loop});
    ASSERT_TRUE(output().active());
    EXPECT_EQ(app.world().res<asset::Assets<AudioClip>>().get(tone)->path, "sounds/beep.wav");

    // Half of the 4410-frame clip is mixed here, so the frame that follows must still find the
    // one-shot alive.
    EXPECT_GT(play(2205).total(), 0.01);
    frame();
    EXPECT_TRUE(app.world().alive(once)) << "despawned before its end";
    // Brings the total to 2205 + 2400 = 4605 frames, past the end at 4410. The extra frame() is
    // needed because play() ran its own frame before mixing.
    play(2400);
    frame();
    EXPECT_FALSE(app.world().alive(once));
    // Each round mixes one full clip length, so a loop that stopped at any wrap would show up as a
    // quiet round.
    for (int round = 0; round < 4; ++round) {
        EXPECT_GT(play(4410).total(), 0.01) << "round " << round;
    }
    EXPECT_TRUE(app.world().alive(loop));
    EXPECT_EQ(output().voice_count(), 1u);
}

TEST_F(AudioPluginTest, EndModesOnceAndRemoveKeepTheEntity) {
    auto tone = clip("sounds/beep.wav", {.frames = 1000});
    const ecs::Entity once = spawn(tone, {.mode = PlaybackMode::Once});
    const ecs::Entity removed = spawn(tone, {.mode = PlaybackMode::Remove});
    // Mixes 1500 frames of a 1000-frame clip, so both players are past their end when the next
    // frame runs.
    play(1500);
    frame();
    EXPECT_TRUE(app.world().has<AudioPlayer>(once));
    EXPECT_TRUE(app.world().alive(removed));
    EXPECT_FALSE(app.world().has<AudioPlayer>(removed));
    EXPECT_FALSE(app.world().has<PlaybackSettings>(removed));
    // Exact zero is right here: with neither player sounding, nothing is mixed at all. The entity
    // still has its AudioPlayer, so a restart would be audible.
    EXPECT_EQ(play(1000).total(), 0.0) << "a finished Once player must not start again";
}

TEST_F(AudioPluginTest, SpeedShortensPlayback) {
    auto tone = clip("sounds/beep.wav", {.frames = 4410});
    const ecs::Entity fast = spawn(tone, {.mode = PlaybackMode::Despawn, .speed = 2.0f});
    // At speed 2 the 4410 frames take 2205 mixed frames. 2400 lies past that but well short of
    // 4410, so normal speed would leave the entity alive.
    play(2400);
    frame();
    EXPECT_FALSE(app.world().alive(fast));
}

// Volume settings as they reach the mix: power scales with the square of the linear gain.
struct VolumeCase {
    const char* name;
    PlaybackSettings settings;
    float global;
    double expected_gain;
};

class VolumeTest : public AudioPluginTest, public ::testing::WithParamInterface<VolumeCase> {};

// Compares each case with a reference player at default settings, so the expected gain does not
// depend on the tone's amplitude or on how the mixer spreads mono over stereo.
TEST_P(VolumeTest, ReachesTheSource) {
    const VolumeCase& c = GetParam();
    auto tone = clip("sounds/long.wav", {.frames = 44100});
    const ecs::Entity reference = spawn(tone, {.mode = PlaybackMode::Loop});
    const double full = play(4410).total();
    // The reference must go before the second measurement, or its power would be added to it. The
    // frame inside the next play() frees its voice.
    app.world().despawn(reference);
    ASSERT_GT(full, 0.01);

    app.world().res_mut<GlobalVolume>().volume = c.global;
    PlaybackSettings settings = c.settings;
    // The cases leave the mode at its default, so it is set here to match the looping reference.
    settings.mode = PlaybackMode::Loop;
    spawn(tone, settings);
    const double measured = play(4410).total();
    // The square root turns the power ratio back into a gain: a gain of 0.4 leaves 0.16 of the
    // power, and sqrt(0.16) is 0.4.
    EXPECT_NEAR(std::sqrt(measured / full), c.expected_gain, 0.02);
}

// Player and global volume multiply, as in 0.8 * 0.5 = 0.4. Negative and NaN volumes must come out
// silent rather than inverted or spread through the mix.
INSTANTIATE_TEST_SUITE_P(Settings, VolumeTest,
                         ::testing::Values(VolumeCase{"Full", {}, 1.0f, 1.0},
                                           VolumeCase{"Linear", {.volume = 0.4f}, 1.0f, 0.4},
                                           VolumeCase{"Global", {.volume = 0.8f}, 0.5f, 0.4},
                                           VolumeCase{"Muted", {.muted = true}, 1.0f, 0.0},
                                           VolumeCase{"Paused", {.paused = true}, 1.0f, 0.0},
                                           VolumeCase{"Zero", {.volume = 0.0f}, 1.0f, 0.0},
                                           VolumeCase{"Negative", {.volume = -1.0f}, 1.0f, 0.0},
                                           VolumeCase{"NaN", {.volume = NAN}, 1.0f, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AudioPluginTest, LiveChangesFollowTheSettings) {
    auto tone = clip("sounds/long.wav", {.frames = 44100});
    const ecs::Entity music = spawn(tone, {.mode = PlaybackMode::Loop});
    const double full = play(4410).total();
    app.world().get_mut<PlaybackSettings>(music)->volume = 0.5f;
    // The change hits a voice that is already sounding, so the gain ramp has to be skipped before
    // measuring.
    EXPECT_NEAR(std::sqrt(play_settled(4410).total() / full), 0.5, 0.02);
    app.world().get_mut<PlaybackSettings>(music)->paused = true;
    // No settling here: a pause must silence the very next mix completely. After resuming, the
    // volume of 0.5 must still hold.
    EXPECT_EQ(play(4410).total(), 0.0);
    app.world().get_mut<PlaybackSettings>(music)->paused = false;
    EXPECT_NEAR(std::sqrt(play_settled(4410).total() / full), 0.5, 0.02);
}

TEST_F(AudioPluginTest, SpatialSoundPansTowardsTheSourceAndFollowsTheCamera) {
    auto tone = clip("sounds/long.wav", {.frames = 44100});
    const ecs::Entity camera = spawn_camera(Transform{});
    // One metre along +x, which is to the right of an unrotated camera looking down -z.
    spawn(tone, {.mode = PlaybackMode::Loop, .spatial = true}, Transform::from_translation({1.0f, 0.0f, 0.0f}));

    const Loudness facing = play(4410);
    EXPECT_GT(facing.right, 10.0 * facing.left);

    // Turned around, the source is on the camera's left.
    app.world().get_mut<Transform>(camera)->rotation = glm::angleAxis(float(M_PI), glm::vec3(0.0f, 1.0f, 0.0f));
    const Loudness turned = play_settled(4410);
    EXPECT_GT(turned.left, 10.0 * turned.right);

    // Moved past the source, it is on the right again.
    app.world().get_mut<Transform>(camera)->translation = {2.0f, 0.0f, 0.0f};
    const Loudness moved = play_settled(4410);
    EXPECT_GT(moved.right, 10.0 * moved.left);
}

TEST_F(AudioPluginTest, SpatialScaleShrinksDistances) {
    auto tone = clip("sounds/long.wav", {.frames = 44100});
    spawn_camera(Transform{});
    // Straight ahead, so panning stays balanced and only distance changes the loudness.
    const Transform ahead = Transform::from_translation({0.0f, 0.0f, -4.0f});
    const ecs::Entity far = spawn(tone, {.mode = PlaybackMode::Loop, .spatial = true}, ahead);
    const double unscaled = play(4410).total();
    // Scales the 4 m offset to 1 m on the playing voice, so the same source is measured at both
    // distances.
    app.world().get_mut<PlaybackSettings>(far)->spatial_scale = glm::vec3(0.25f);
    const double scaled = play_settled(4410).total();
    app.world().get_mut<PlaybackSettings>(far)->spatial = false;
    const double plain = play_settled(4410).total();
    // Inverse distance: 4 m is a quarter of the gain; scaled by 0.25 it is the reference distance.
    EXPECT_NEAR(std::sqrt(unscaled / scaled), 0.25, 0.02);
    // At the reference distance a centred spatial source must be as loud as a plain one.
    EXPECT_NEAR(scaled / plain, 1.0, 0.05);
}

TEST_F(AudioPluginTest, UnloadableClipEndsAtOnceWithAWarning) {
    // Created before the loads, so warnings logged while loading are captured as well as those
    // logged at playback.
    log::Capture capture;
    folder.put("sounds/broken.wav", "not a sound");
    auto missing = load("sounds/missing.wav");
    auto broken = load("sounds/broken.wav");
    const ecs::Entity a = spawn(missing, {.mode = PlaybackMode::Despawn});
    const ecs::Entity b = spawn(broken, {.mode = PlaybackMode::Despawn});
    // A default handle that names no clip must end the same way instead of leaving the entity
    // waiting forever.
    const ecs::Entity none = spawn({}, {.mode = PlaybackMode::Despawn});
    frame();
    EXPECT_FALSE(app.world().alive(a));
    EXPECT_FALSE(app.world().alive(b));
    EXPECT_FALSE(app.world().alive(none));
    EXPECT_TRUE(capture.contains(log::Level::warn, "sounds/missing.wav"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "sounds/broken.wav"));
}

TEST_F(AudioPluginTest, DespawnedPlayersFreeTheirVoices) {
    auto tone = clip("sounds/long.wav", {.frames = 44100});
    const ecs::Entity a = spawn(tone, {.mode = PlaybackMode::Loop});
    spawn(tone, {.mode = PlaybackMode::Loop});
    frame();
    EXPECT_EQ(output().voice_count(), 2u);
    app.world().despawn(a);
    // The voice is released by the next app frame, not by the despawn call itself, so the count is
    // read only after it.
    frame();
    EXPECT_EQ(output().voice_count(), 1u);
}

// Opening the system device happens in a child process: OpenAL Soft reads its driver list once
// per process.
class SystemDeviceTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test binary again for each death test instead of only
    // forking, so the child has not read the driver list yet.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Runs one-shot playback on the system device chosen by `drivers` and exits 0 when the one-shot
// ended after its clip, `active` matched and exactly `warnings` warnings were logged.
[[noreturn]] void run_on_system_device(const char* drivers, bool active, size_t warnings) {
    // Must be set before the fixture below opens the device, since the variable is read only when
    // OpenAL starts up.
    setenv("ALSOFT_DRIVERS", drivers, 1);
    log::Capture capture;
    // A local fixture built by hand, outside the test runner. TestBody is pure virtual in the
    // base, so an empty one is needed to create an object.
    struct Fixture : AudioPluginTest {
        Fixture() : AudioPluginTest(AudioDevice::System) {}
        void TestBody() override {}
    } fixture;
    auto tone = fixture.clip("sounds/beep.wav", {.frames = 2205});
    const ecs::Entity once = fixture.spawn(tone, {.mode = PlaybackMode::Despawn});
    const auto start = std::chrono::steady_clock::now();
    // Uses update() with real time, as nothing renders on request here. The loop gives up after
    // 400 rounds of 5 ms, about 2 s, and the check below then fails on the living entity.
    for (int i = 0; i < 400 && fixture.app.world().alive(once); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fixture.app.update();
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 2205 frames last 0.05 s; the 0.045 s bound leaves 5 ms of slack yet still catches a one-shot
    // that ends at once.
    const bool ok = !fixture.app.world().alive(once) && took >= 0.045 && fixture.output().active() == active &&
                    capture.count_at_least(log::Level::warn) == warnings;
    // Leaves at once without running destructors or exit handlers, so the status reports only the
    // checks above.
    std::_Exit(ok ? 0 : 1);
}

TEST_F(SystemDeviceTest, NullDriverPlaysInRealTime) {
    EXPECT_EXIT(run_on_system_device("null", true, 0), ::testing::ExitedWithCode(0), "");
}

TEST_F(SystemDeviceTest, NoDeviceRunsSilentlyWithOneWarning) {
    // Without a device the one-shot must still last about as long as its clip, so game logic
    // waiting for its end behaves the same.
    EXPECT_EXIT(run_on_system_device("no-such-driver", false, 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace engine::audio
