// The player's own sounds, frame by frame: what plays, at which volume, and how often.

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/audio/components.hpp"
#include "src/combat/player.hpp"
#include "src/combat/sound.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/env.hpp"
#include "src/core/settings.hpp"

namespace brickfire::sound {
namespace {

// Runs the sound system against a player body whose state the tests write by hand, since the
// fixture adds no system that moves it. A case changes grounded, velocity, health or the current
// weapon, then calls frame(), which advances the app once and reports the sounds started by it.
// The system reacts to changes between frames, so a frame has to run first where a test needs the
// old state noted. Clip ids stand for the sounds: the fixture gives them out and frame() turns
// them back into bank keys.
constexpr double frame_secs = 1.0 / 60.0;

class PlayerSounds : public ::testing::Test {
protected:
    PlayerSounds() {
        // A fixed effects volume of 1 keeps the compared figures, such as 0.8 for a jump,
        // independent of earlier settings.
        settings::set_sfx_volume(1.0f);
        env::remove("BKFR_MODE");
        const std::vector<std::string> keys = {"player/jumpAudio",
                                               "player/jumpDownAudio",
                                               "player/deadPlayerSound",
                                               "player/killedByMonster",
                                               "player/damagePlayerSound",
                                               "player/ChangeWeaponClip_Primary",
                                               "player/ChangeWeaponClip_Melee",
                                               "player/ChangeWeaponClip",
                                               "player/stepWalkAudioClips"};
        SoundBank bank;
        for (const std::string& key : keys) {
            // The clip and its name entry take the same id before it moves on, so the nine keys
            // hold ids 1 to 9.
            bank.sounds[key] = {ClipHandle::weak(next_id)};
            names[next_id++] = key;
        }
        // Footsteps get a second clip, id 10, under the same key, so count() finds a step
        // whichever of the two was played.
        bank.sounds["player/stepWalkAudioClips"].push_back(ClipHandle::weak(next_id));
        names[next_id++] = "player/stepWalkAudioClips";
        app.insert_resource(std::move(bank));
        app.insert_resource(combat::PlayerVitals{});
        body = app.world().spawn(combat::Player{.grounded = true});
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(player_sounds));
    }
    ~PlayerSounds() override { env::remove("BKFR_MODE"); }

    combat::Player& player() { return *app.world().get_mut<combat::Player>(body); }

    // One frame; the sounds it started (key and volume), which then go away.
    std::vector<std::pair<std::string, float>> frame(double seconds = frame_secs) {
        app.update_with_delta(seconds);
        std::vector<std::pair<std::string, float>> played;
        std::vector<engine::ecs::Entity> players;
        for (auto [entity, audio, settings] :
             app.world().query<engine::audio::AudioPlayer, engine::audio::PlaybackSettings>()) {
            // An id the bank never gave out reads as "loading", which is how the weapon's own clip
            // 500 shows up in the switch test.
            const auto name = names.find(audio.clip.id());
            played.emplace_back(name != names.end() ? name->second : "loading", settings.volume);
            EXPECT_FALSE(settings.spatial);
            players.push_back(entity);
        }
        // Despawning waits until the query loop has ended, so the world does not change under it,
        // and leaves the next frame with only its own sounds.
        for (engine::ecs::Entity entity : players) app.world().despawn(entity);
        return played;
    }
    size_t count(const std::vector<std::pair<std::string, float>>& played, std::string_view key) {
        return static_cast<size_t>(
            std::count_if(played.begin(), played.end(), [&](const auto& p) { return p.first == key; }));
    }

    engine::app::App app;
    engine::ecs::Entity body;
    std::map<engine::asset::AssetId, std::string> names;
    engine::asset::AssetId next_id = 1;
};

using Played = std::vector<std::pair<std::string, float>>;

TEST_F(PlayerSounds, AJumpSoundsOnLeavingTheGroundAndALandingOnlyAfterAThirdOfASecondInTheAir) {
    EXPECT_TRUE(frame().empty());
    player().grounded = false;
    // Upward speed tells a jump from a step off an edge: 4.4616 sounds, the 0.5 further down does
    // not.
    player().velocity.y = 4.4616f;
    EXPECT_EQ(frame(), (Played{{"player/jumpAudio", 0.8f}}));
    for (int i = 0; i < 20; ++i) frame();  // 1/3 s in the air
    player().grounded = true;
    player().velocity.y = -2.0f;
    EXPECT_EQ(frame(), (Played{{"player/jumpDownAudio", 0.8f}}));
    player().grounded = false;
    player().velocity.y = 0.5f;  // stepping off, not jumping
    EXPECT_TRUE(frame().empty());
    for (int i = 0; i < 16; ++i) frame();  // 0.28 s
    player().grounded = true;
    EXPECT_TRUE(frame().empty()) << "a short fall lands silently";
}

TEST_F(PlayerSounds, FootstepsComeFasterTheFasterTheBodyWalks) {
    // 0.35 s of step timer run down at speed / 5 (within 0.6 and 1.6) per second: every 15 frames at
    // 7 m/s, every 35 at 2 m/s, none at walking pace 1 m/s or below.
    for (const auto& [speed, expected] : {std::pair{7.0f, 4u}, std::pair{2.0f, 1u}, std::pair{1.0f, 0u}}) {
        // A frame of standing still ends the walk of the round before, so the new speed starts
        // with a step at once.
        player().velocity = {0.0f, -2.0f, 0.0f};
        frame();
        player().velocity = {0.0f, -2.0f, speed};
        EXPECT_EQ(count(frame(), "player/stepWalkAudioClips"), speed > 1.0f ? 1u : 0u) << "the first step at once";
        size_t steps = 0;
        // At 7 m/s the timer runs at 7 / 5 = 1.4, so a step takes 0.35 / 1.4 = 0.25 s or 15
        // frames, and 66 frames hold 4. At 2 m/s the rate of 0.4 is raised to 0.6, which gives 35
        // frames and 1 step. 66 is a multiple of neither, so rounding cannot tip the count.
        for (int i = 0; i < 66; ++i) steps += count(frame(), "player/stepWalkAudioClips");
        EXPECT_EQ(steps, expected) << speed << " m/s for 1.1 s";
    }
}

TEST_F(PlayerSounds, HitsSoundAtMostEveryThreeTenthsAndDeathSaysByWhom) {
    // Lets the system note the full health, so that 8 counts as a drop.
    frame();
    app.world().res_mut<combat::PlayerVitals>().health = 8.0f;
    EXPECT_EQ(frame(0.1), (Played{{"player/damagePlayerSound", 0.9f}}));
    app.world().res_mut<combat::PlayerVitals>().health = 7.0f;
    EXPECT_TRUE(frame(0.1).empty()) << "0.2 s after the first hit";
    frame(0.15);
    app.world().res_mut<combat::PlayerVitals>().health = 6.0f;
    EXPECT_EQ(frame(0.1), (Played{{"player/damagePlayerSound", 0.9f}})) << "0.45 s after the first hit";
    app.world().res_mut<combat::PlayerVitals>().health = 0.0f;
    // The drop to 0 plays the death sounds in place of the damage sound. With BKFR_MODE unset, the
    // monster's line comes on top.
    EXPECT_EQ(frame(), (Played{{"player/deadPlayerSound", 1.0f}, {"player/killedByMonster", 1.0f}}));
    // A frame with health above 0 makes the next drop a new death; -1 then counts as dead just as
    // 0 did.
    app.world().res_mut<combat::PlayerVitals>().health = 9.0f;
    frame();
    env::set("BKFR_MODE", "TeamFight");
    app.world().res_mut<combat::PlayerVitals>().health = -1.0f;
    EXPECT_EQ(frame(), (Played{{"player/deadPlayerSound", 1.0f}}));
}

TEST_F(PlayerSounds, ASwitchPlaysTheSlotsSoundThenTheWeaponsOwn) {
    weapons::Loadout loadout;
    // Eight weapons make index 7 valid. Only index 2 gets a sound of its own, so the other
    // switches play the slot's sound alone.
    for (int i = 0; i < 8; ++i) loadout.weapons.emplace_back();
    loadout.weapons[2].sounds["loading"] = ClipHandle::weak(500);
    app.insert_resource(std::move(loadout));
    EXPECT_TRUE(frame().empty()) << "the first frame takes note of the weapon";
    app.world().res_mut<weapons::Loadout>().current = 2;
    EXPECT_EQ(frame(), (Played{{"player/ChangeWeaponClip_Melee", 0.8f}, {"loading", 0.8f}}));
    EXPECT_TRUE(frame().empty());
    app.world().res_mut<weapons::Loadout>().current = 7;
    EXPECT_EQ(frame(), (Played{{"player/ChangeWeaponClip", 0.8f}}));
    app.world().res_mut<weapons::Loadout>().current = 0;
    EXPECT_EQ(frame(), (Played{{"player/ChangeWeaponClip_Primary", 0.8f}}));
}

}  // namespace
}  // namespace brickfire::sound
