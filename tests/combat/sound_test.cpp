/*
 * Checks the sound code from plain values up to whole app frames. The picking and index tests use
 * weak handles and a recording loader, so no clip file is read, while the app tests run the same
 * functions as systems and render through a loopback device. A played sound is observed as an
 * entity with an AudioPlayer; one queued through Commands appears only after apply. The effects
 * volume is shared process state, so the tests that expect a sound to play reset it through a
 * common fixture.
 */
#include "src/combat/sound.hpp"

#include <chrono>
#include <limits>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "engine/asset/asset_plugin.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"
#include "src/ui/ngui.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::sound {
namespace {

using engine::asset::AssetId;
using engine::audio::AudioPlayer;
using engine::audio::PlaybackMode;
using engine::audio::PlaybackSettings;

// A weak handle holds an id without a loaded asset behind it, which is enough for tests that
// compare which clip was chosen.
ClipHandle clip_with_id(AssetId id) { return ClipHandle::weak(id); }

// The effects volume is process-wide: every test starts from 1 and leaves it so.
class SfxVolume : public ::testing::Test {
protected:
    SfxVolume() { settings::set_sfx_volume(1.0f); }
    // The destructor also runs after an ASSERT has ended the test body early, so a volume set by a
    // failing case does not reach the next test.
    ~SfxVolume() override { settings::set_sfx_volume(1.0f); }
};

// ---- picking ----

struct PickCase {
    const char* key;
    uint64_t n;
    // Empty means that no clip may be picked at all.
    std::optional<AssetId> expected;
};

class PickSoundTest : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickSoundTest, TakesTheEntryModuloTheListLength) {
    SoundBank bank;
    bank.sounds["player/steps"] = {clip_with_id(10), clip_with_id(11), clip_with_id(12)};
    bank.sounds["player/empty"] = {};
    // GetParam().n is passed on unreduced, so bringing it into the list's range is left to
    // pick_sound.
    const std::optional<ClipHandle> picked = pick_sound(bank, GetParam().key, GetParam().n);
    // Presence is asserted first, since the comparison below dereferences both optionals.
    ASSERT_EQ(picked.has_value(), GetParam().expected.has_value());
    if (picked) {
        EXPECT_EQ(picked->id(), *GetParam().expected);
    }
}

// With three entries, 5 % 3 = 2 gives id 12. The largest uint64_t is divisible by 3, so it gives
// id 10 like 0 does. An empty list gives no clip instead of a modulo by zero, and a key that
// differs only in case counts as missing.
INSTANTIATE_TEST_SUITE_P(Cases, PickSoundTest,
                         ::testing::Values(PickCase{"player/steps", 5, 12}, PickCase{"player/steps", 0, 10},
                                           PickCase{"player/steps", std::numeric_limits<uint64_t>::max(), 10},
                                           PickCase{"player/empty", 0, std::nullopt},
                                           PickCase{"player/missing", 0, std::nullopt},
                                           PickCase{"Player/steps", 0, std::nullopt}));

// ---- the index ----

struct Loads {
    std::vector<std::string> paths;
    // Takes the place of the real loader: the id returned is the path's 1-based position, so
    // paths.at(id - 1) leads from a handle back to the path it was made for.
    ClipHandle operator()(const std::string& path) {
        paths.push_back(path);
        return clip_with_id(paths.size());
    }
};

TEST(ReadSoundIndexTest, JoinsKeysAndKeepsEachListInFileOrder) {
    Loads loads;
    // std::ref keeps the recorded paths in this object; a copy of the functor would collect them
    // in its own vector.
    const SoundBank bank = read_sound_index(
        R"({"player": {"steps": ["player/s1.wav", "player/s0.wav"], "jump": ["j.wav"]}, "ui": {"Click": []}})",
        std::ref(loads));
    // The keys are player/steps, player/jump and ui/Click: a key with an empty list still gets its
    // entry.
    ASSERT_EQ(bank.sounds.size(), 3u);
    const auto& steps = bank.sounds.at("player/steps");
    ASSERT_EQ(steps.size(), 2u);
    // The file lists s1 before s0, so a reader that sorted the names would fail here. Going
    // through the id makes the check independent of the order in which the loader was called.
    EXPECT_EQ(loads.paths.at(steps[0].id() - 1), "sounds/player/s1.wav");
    EXPECT_EQ(loads.paths.at(steps[1].id() - 1), "sounds/player/s0.wav");
    EXPECT_EQ(bank.sounds.at("player/jump").size(), 1u);
    EXPECT_TRUE(bank.sounds.at("ui/Click").empty());
}

TEST(ReadSoundIndexTest, EqualJoinedKeysKeepOneList) {
    Loads loads;
    // Group "a" with key "b/c" and group "a/b" with key "c" both join to "a/b/c". The test fixes
    // that one entry is left, not which of the two lists it holds.
    const SoundBank bank =
        read_sound_index(R"({"a": {"b/c": ["x.wav"]}, "a/b": {"c": ["y.wav", "z.wav"]}})", std::ref(loads));
    ASSERT_EQ(bank.sounds.size(), 1u);
    EXPECT_TRUE(bank.sounds.contains("a/b/c"));
}

class MalformedIndexTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MalformedIndexTest, GivesAnEmptyBankAndLoadsNothing) {
    Loads loads;
    EXPECT_TRUE(read_sound_index(GetParam(), std::ref(loads)).sounds.empty());
    // Some of the texts hold a valid list before the broken part, such as the one ending in "c":
    // 5, so the whole text has to be checked before the first clip is requested.
    EXPECT_TRUE(loads.paths.empty());
}

// The wrong shapes sit at each depth: the root, a group, a list and a list's entry. The last text
// is an ordinary literal because a raw one would keep \xff as four characters, and the byte 0xff
// cannot occur in UTF-8.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedIndexTest,
                         ::testing::Values("", "[]", "null", R"({"a": []})", R"({"a": {"b": "x.wav"}})",
                                           R"({"a": {"b": [1]}})", R"({"a": {"b": [null]}})",
                                           R"({"a": {"b": ["x.wav"]}} trailing)", R"({"a": {"b": ["x.wav"]}, "c": 5})",
                                           "{\"a\": {\"b\": [\"\xff.wav\"]}}"));

// ---- start-up and playback in an app ----

// An app on a data folder with the asset, math and audio plugins (loopback sound) and the
// sound systems registered as start-up registers them.
class SoundApp : public SfxVolume {
protected:
    // The asset plugin's root and DataDir are given the same folder, so the index and the clips it
    // names belong to one data set. A derived fixture passes another folder.
    explicit SoundApp(std::filesystem::path data = BKFR_SAMPLE_DATA) {
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = data, .worker_count = 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::audio", engine::audio::audio_plugin({.device = engine::audio::AudioDevice::Loopback}));
        app.insert_resource(DataDir{data.string()});
        app.add_message<ngui::NguiClick>();
        app.add_systems<engine::app::Startup>(BKFR_SYSTEM(load_sound_index));
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(lobby_button_sounds));
    }

    // Runs frames until the asset server has nothing pending. The first frame runs
    // unconditionally, because loads are requested by a Startup system and the count is still 0
    // before it. After 500 rounds of at least 2 ms the loop ends without an error, leaving it to
    // the test's own checks to notice an unfinished load.
    void settle() {
        for (int i = 0; i < 500 && (i == 0 || app.world().res<engine::asset::AssetServer>().pending() > 0); ++i) {
            app.update_with_delta(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // An entity is listed for as long as it has its AudioPlayer, so an empty result after playback
    // means the sound was cleaned up.
    std::vector<engine::ecs::Entity> players() {
        std::vector<engine::ecs::Entity> out;
        for (auto [entity, player] : app.world().query<AudioPlayer>()) {
            out.push_back(entity);
        }
        return out;
    }

    engine::app::App app;
};

TEST_F(SoundApp, StartUpLoadsTheExportedIndex) {
    // Created before settle() so that warnings from reading the index and from loading the clips
    // are both counted at the end.
    engine::log::Capture capture;
    settle();
    const SoundBank& bank = app.world().res<SoundBank>();
    EXPECT_EQ(bank.sounds.at("player/stepWalkAudioClips").size(), 3u);
    EXPECT_EQ(bank.sounds.at("ui/Click").size(), 1u);
    const auto& clips = app.world().res<engine::asset::Assets<engine::audio::AudioClip>>();
    // The list has 3 clips and 4 % 3 = 1, so the second one is expected.
    EXPECT_EQ(clips.get(*pick_sound(bank, "player/stepWalkAudioClips", 4))->path, "sounds/player/step_1.wav");
    EXPECT_EQ(capture.count_at_least(engine::log::Level::warn), 0u);
}

// Bases are built in order: the folder exists before the app is pointed at its "data" folder.
struct EmptyFolder {
    engine::testing::TempFolder folder;
};

// Destruction runs the other way round, so the app is gone before the folder it reads from. A
// folder held as a member of this class would be built too late for the SoundApp constructor.
class EmptyDataSoundApp : protected EmptyFolder, public SoundApp {
protected:
    EmptyDataSoundApp() : SoundApp(folder.path() / "data") {}
};

TEST_F(EmptyDataSoundApp, PathsOutsideTheDataFolderAreNotRead) {
    // Clip paths start from the "sounds" folder, so data/sounds/../../outside.wav is the file next
    // to "data" that is copied below.
    folder.put("data/sounds/index.json", R"({"ui": {"Click": ["../../outside.wav"]}})");
    // A playable sound, so that only its place can keep it from loading.
    std::filesystem::copy_file(std::filesystem::path(BKFR_SAMPLE_DATA) / "sounds/ui/Click.wav",
                               folder.path() / "outside.wav");
    engine::log::Capture capture;
    settle();
    const auto clip = pick_sound(app.world().res<SoundBank>(), "ui/Click", 0);
    // The index entry itself is kept and has a handle; the refusal shows up later, as a failed
    // load and a warning.
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(app.world().res<engine::asset::AssetServer>().load_state(*clip), engine::asset::LoadState::Failed);
    EXPECT_TRUE(capture.contains(engine::log::Level::warn, "outside.wav"));
}

TEST_F(EmptyDataSoundApp, MissingIndexGivesASilentEmptyBank) {
    engine::log::Capture capture;
    settle();
    // resource() returns a pointer, so this tells a bank that was never inserted from one that is
    // merely empty.
    ASSERT_NE(app.world().resource<SoundBank>(), nullptr);
    EXPECT_TRUE(app.world().res<SoundBank>().sounds.empty());
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(SoundApp, PlayedSoundEndsAndDespawnsAfterItsClip) {
    settle();
    engine::log::Capture capture;
    // The line naming the played sound is logged at debug level, so the level is lowered just
    // around the call and restored to info before the frames run.
    engine::log::set_level(engine::log::Level::debug);
    const auto clip = pick_sound(app.world().res<SoundBank>(), "player/jumpAudio", 0);
    const auto* loaded = app.world().res<engine::asset::Assets<engine::audio::AudioClip>>().get(*clip);
    ASSERT_NE(loaded, nullptr);
    {
        engine::ecs::Commands commands(app.world());
        play_sound(commands, clip, std::nullopt, 0.8f, 0.25f);
        commands.apply();
    }
    engine::log::set_level(engine::log::Level::info);
    EXPECT_TRUE(capture.contains(engine::log::Level::debug, "sound sounds/player/jumpAudio.wav"));
    ASSERT_EQ(players().size(), 1u);

    auto& output = app.world().res_mut<engine::audio::AudioOutput>();
    // Converts the clip's length to output frames at 44100 per second: 22050 frames at a sample
    // rate of 22050 become 44100.
    const size_t frames = loaded->frame_count() * 44100 / loaded->sample_rate;
    // The player was spawned outside a frame, so one update runs before any output is rendered.
    // With a delta of 0.0 app time stands still, and only the rendered frames can bring the clip
    // to its end.
    app.update_with_delta(0.0);
    output.render(frames / 2);
    app.update_with_delta(0.0);
    EXPECT_EQ(players().size(), 1u);
    // Halving an odd count twice loses a frame, so the second half gets 1100 more, about 25 ms, to
    // pass the end of the clip.
    output.render(frames / 2 + 1100);
    // Two frames are allowed for the end to be noticed and the entity to be removed.
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    EXPECT_TRUE(players().empty());
}

// ---- play_sound's settings ----

struct PlayCase {
    const char* name;
    float volume;
    float sfx;
    std::optional<glm::vec3> position;
    float spatial_scale;
    // The product of volume and sfx, for example 0.8 * 0.5 = 0.4.
    float expected_volume;
};

class PlaySoundTest : public SfxVolume, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(PlaySoundTest, SpawnsAOneShotWithTheCallsSettings) {
    const PlayCase& c = GetParam();
    settings::set_sfx_volume(c.sfx);
    engine::ecs::World world;
    engine::ecs::Commands commands(world);
    play_sound(commands, clip_with_id(7), c.position, c.volume, c.spatial_scale);
    settings::set_sfx_volume(1.0f);  // the volume was taken at the call
    // In the first case a volume read only now would come out as 0.8 instead of 0.4.
    commands.apply();

    auto found = world.query<AudioPlayer, PlaybackSettings>().single();
    ASSERT_TRUE(found.has_value());
    auto [entity, player, settings] = *found;
    EXPECT_EQ(player.clip.id(), 7u);
    EXPECT_EQ(settings.mode, PlaybackMode::Despawn);
    EXPECT_FLOAT_EQ(settings.volume, c.expected_volume);
    EXPECT_EQ(settings.speed, 1.0f);
    EXPECT_FALSE(settings.paused);
    EXPECT_FALSE(settings.muted);
    EXPECT_EQ(settings.spatial, c.position.has_value());
    // The single number is spread over all three axes, and it is set even when the sound has no
    // position.
    EXPECT_EQ(settings.spatial_scale, glm::vec3(c.spatial_scale));
    const auto* place = world.get<engine::math::Transform>(entity);
    // A sound without a position must have no Transform, matching its spatial flag being false.
    ASSERT_EQ(place != nullptr, c.position.has_value());
    if (place != nullptr) {
        EXPECT_EQ(place->translation, *c.position);
        EXPECT_EQ(place->scale, glm::vec3(1.0f));
        EXPECT_NE(world.get<engine::math::GlobalTransform>(entity), nullptr);
    }
}

// With an effects volume of 0 the sound is still spawned, at volume 0, so silence is not a reason
// to skip the entity.
INSTANTIATE_TEST_SUITE_P(Cases, PlaySoundTest,
                         ::testing::Values(PlayCase{"EffectsVolumeScales", 0.8f, 0.5f, std::nullopt, 0.25f, 0.4f},
                                           PlayCase{"EffectsOffStillSpawns", 0.8f, 0.0f, std::nullopt, 0.25f, 0.0f},
                                           PlayCase{"AtAPosition", 1.0f, 1.0f, glm::vec3(1.0f, 2.0f, 3.0f), 0.7f,
                                                    1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlaySoundNoClipTest, SpawnsNothing) {
    engine::ecs::World world;
    engine::ecs::Commands commands(world);
    // A position is passed on purpose: without a clip not even an entity holding just a Transform
    // may be left behind.
    play_sound(commands, std::nullopt, glm::vec3(0.0f), 1.0f, 0.25f);
    commands.apply();
    EXPECT_EQ(world.entity_count(), 0u);
}

// ---- lobby clicks ----

struct ClickCase {
    const char* name;
    const char* node;
    std::vector<std::string> keys;  // keys in the bank, each with one clip (the key's position + 1)
    std::vector<std::string> empty_keys;
    std::optional<AssetId> expected;
};

// The app has no audio plugin, so nothing ends the spawned sounds and played() can read them after
// the frame.
class LobbyClickTest : public SfxVolume, public ::testing::WithParamInterface<ClickCase> {
protected:
    LobbyClickTest() {
        app.add_message<ngui::NguiClick>();
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(lobby_button_sounds));
    }
    std::vector<AssetId> played() {
        std::vector<AssetId> out;
        for (auto [entity, player] : app.world().query<AudioPlayer>()) {
            out.push_back(player.clip.id());
        }
        return out;
    }
    engine::app::App app;
};

TEST_P(LobbyClickTest, PlaysTheButtonsSoundOrTheClick) {
    const ClickCase& c = GetParam();
    SoundBank bank;
    for (size_t i = 0; i < c.keys.size(); ++i) {
        bank.sounds[c.keys[i]] = {clip_with_id(i + 1)};
    }
    for (const std::string& key : c.empty_keys) {
        bank.sounds[key] = {};
    }
    // The bank has to be in place before the frame runs, since a click is not played without one.
    app.insert_resource(std::move(bank));
    app.world().write(ngui::NguiClick{c.node, engine::ecs::Entity::none(), 0});
    app.update_with_delta(1.0 / 60.0);
    // Comparing the whole list also catches a click that plays both the button's own sound and the
    // general one.
    EXPECT_EQ(played(), c.expected ? std::vector<AssetId>{*c.expected} : std::vector<AssetId>{});
}

// Ids follow the order of the keys, so 2 is the button's own sound and 1 is ui/Click. A missing
// key, an empty list, an unknown node or a different case all fall back to ui/Click; if that has
// no clip either, nothing is played.
INSTANTIATE_TEST_SUITE_P(
    Cases, LobbyClickTest,
    ::testing::Values(ClickCase{"OwnSound", "BtnClan", {"ui/Click", "lobby/socialLobbyButtonSound"}, {}, 2},
                      ClickCase{"EveryButton", "BtnLobby_Craft", {"ui/Click", "lobby/craftLobbyButtonSound"}, {}, 2},
                      ClickCase{"ProfileSpelling", "btn_Profile", {"ui/Click", "lobby/profileLobbyButtonSound"}, {}, 2},
                      ClickCase{
                          "MissingKeyFallsBack", "BtnArmory", {"ui/Click", "lobby/socialLobbyButtonSound"}, {}, 1},
                      ClickCase{"EmptyListFallsBack", "BtnArmory", {"ui/Click"}, {"lobby/arsenalLobbyButtonSound"}, 1},
                      ClickCase{"CaseSensitive", "btnarmory", {"ui/Click", "lobby/arsenalLobbyButtonSound"}, {}, 1},
                      ClickCase{"OtherNode", "Play", {"ui/Click"}, {}, 1},
                      ClickCase{"NoClick", "BtnArmory", {}, {"ui/Click"}, std::nullopt},
                      ClickCase{"EmptyBank", "BtnClan", {}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen's click, written once inside the first frame, as the layout runtime writes it.
void click_clan_once(engine::Sys& sys) {
    // The system's local starts as false and lasts across frames, so exchange returns false in the
    // first run and true afterwards.
    if (!std::exchange(sys.local<bool>(), true)) {
        sys.write(ngui::NguiClick{"BtnClan", engine::ecs::Entity::none(), 0});
    }
}

TEST_F(SfxVolume, ClicksWithoutABankWaitForIt) {
    engine::app::App app;
    app.add_message<ngui::NguiClick>();
    // Chaining puts the writer before the reader, so the reader already meets the click in the
    // first frame, while there is no bank.
    app.add_systems<engine::app::Update>(
        engine::app::chain(BKFR_SYSTEM(click_clan_once), BKFR_SYSTEM(lobby_button_sounds)));
    app.update_with_delta(1.0 / 60.0);
    EXPECT_EQ(app.world().query<AudioPlayer>().single(), std::nullopt);

    // The click is still readable in the frame after it was written.
    SoundBank bank;
    bank.sounds["ui/Click"] = {clip_with_id(3)};
    app.insert_resource(std::move(bank));
    // No new click is written in this frame, so a sound can only come from the earlier one. The
    // system must therefore not use up clicks while the bank is missing.
    app.update_with_delta(1.0 / 60.0);
    EXPECT_NE(app.world().query<AudioPlayer>().single(), std::nullopt);
}

// ---- the listener ----

class SpatialListenerTest : public ::testing::TestWithParam<int> {};

TEST_P(SpatialListenerTest, GoesOnTheOnlyPlayerCamera) {
    const int cameras = GetParam();
    engine::app::App app;
    build_sound_plugin(app.world());
    std::vector<engine::ecs::Entity> spawned;
    for (int i = 0; i < cameras; ++i) {
        spawned.push_back(app.world().spawn(combat::PlayerCamera{}));
    }
    // An entity with a Transform but no PlayerCamera, to show that a place in the world is not
    // enough to be given the listener.
    const engine::ecs::Entity other = app.world().spawn(engine::math::Transform{});
    engine::log::Capture capture;
    // Runs this one schedule directly, so the cameras spawned above are already there when the
    // listener is placed.
    engine::app::run_schedule<scene::PostStartup>(app.world());

    if (cameras == 1) {
        const auto* listener = app.world().get<engine::audio::SpatialListener>(spawned[0]);
        ASSERT_NE(listener, nullptr);
        // The ears lie 0.15 to either side of the camera on its x axis, 0.3 apart.
        EXPECT_EQ(listener->left_ear, glm::vec3(-0.15f, 0.0f, 0.0f));
        EXPECT_EQ(listener->right_ear, glm::vec3(0.15f, 0.0f, 0.0f));
        EXPECT_EQ(capture.count_at_least(engine::log::Level::warn), 0u);
    } else {
        // With no camera or with two there is no single choice, so no listener is added anywhere
        // and a warning names the system.
        EXPECT_TRUE(app.world().query<engine::audio::SpatialListener>().begin() ==
                    app.world().query<engine::audio::SpatialListener>().end());
        EXPECT_TRUE(capture.contains(engine::log::Level::warn, "add_spatial_listener"));
    }
    EXPECT_FALSE(app.world().has<engine::audio::SpatialListener>(other));
}

INSTANTIATE_TEST_SUITE_P(CameraCounts, SpatialListenerTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace brickfire::sound
