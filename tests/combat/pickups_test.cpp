// Pickups in a window-less app on a real data folder, asset server, glTF spawner and loopback
// sound: their placement at the bonus markers, the model node each shows, the take rules, the
// respawn, the prize coin of the survival waves and the wallet file it changes.

#include "src/combat/pickups.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "src/armory/wallet.hpp"
#include "src/bots/wave.hpp"
#include "src/combat/player.hpp"
#include "src/combat/weapons.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/map.hpp"
#include "tests/armory/config_folder.hpp"

namespace brickfire::pickups {
namespace {

using engine::ecs::Entity;
using engine::math::Transform;
using engine::math::Visibility;

// The configuration folder is a temporary one, so the wallet file written is the test's own.
class PickupApp : public brickfire::testing::ConfigFolderTest {
protected:
    // On the sample data, or else on an empty data folder.
    explicit PickupApp(bool sample_data = true) {
        // The base class's temporary data folder already exists when this constructor runs, so its
        // path can be used here.
        const std::filesystem::path data = sample_data ? std::filesystem::path(BKFR_SAMPLE_DATA) : data_.path();
        // Cleared before and after each test, because an environment variable outlives the test
        // that set it and would drop a coin in the next one.
        env::remove("BKFR_PRIZE");
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = data, .worker_count = 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::scene", engine::scene::scene_plugin);
        // Loopback needs no sound hardware, so the tests also run on a machine without an audio
        // device.
        app.add_plugin("engine::audio", engine::audio::audio_plugin({.device = engine::audio::AudioDevice::Loopback}));
        // The resources the pickups read and change are inserted by hand with default values; each
        // test then alters what it needs.
        app.insert_resource(combat::PlayerVitals{});
        app.insert_resource(map::MapMarkers{});
        app.insert_resource(wallet::Wallet{});
        app.insert_resource(weapons::Loadout{});
        // Hooks the game's own scene update into the engine's Update, so that one frame() also
        // runs the systems added next.
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
        add_pickup_systems(world());
    }
    ~PickupApp() override { env::remove("BKFR_PRIZE"); }

    engine::ecs::World& world() { return app.world(); }

    // Must be called before start(), because the pickups are placed from this list at startup. The
    // player's spawn point is added as well, to show that other markers get no pickup. The bonus
    // names count from 1.
    void markers(const std::vector<glm::vec3>& points) {
        auto& list = world().res_mut<map::MapMarkers>().markers;
        list.push_back({"PlayerSpawnPoint", {50.0f, 0.0f, 50.0f}});
        for (size_t i = 0; i < points.size(); ++i) {
            list.push_back({"BonusCreationZone" + std::to_string(i + 1), points[i]});
        }
    }
    void start() {
        // Startup is run by hand here, once; the zero-length frame after it lets the first update
        // happen without moving the clock.
        engine::app::run_schedule<scene::Startup>(world());
        frame(0.0);
    }
    void frame(double secs) { app.update_with_delta(secs); }
    // Frames until every load is stored, so that the models have spawned; the clock stands still.
    void settle() {
        // Nothing may be pending before the first frame has asked for anything, so `i == 0` forces
        // one round. The 2 ms pauses give the loading thread time, and 500 rounds keep a stuck
        // load from hanging the test.
        for (int i = 0; i < 500 && (i == 0 || world().res<engine::asset::AssetServer>().pending() > 0); ++i) {
            frame(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more frame, so the systems see what the last load has stored.
        frame(0.0);
    }

    // The bare minimum of a player: a marker and a position. Health lives in the PlayerVitals
    // resource, not on this entity.
    Entity player_at(glm::vec3 at) { return world().spawn(combat::Player{}, Transform::from_translation(at)); }
    // A pickup without a model, as spawn_pickups leaves it before the model has loaded.
    Entity pickup(PickupKind kind, glm::vec3 at) {
        // The 0.0 is the respawn timer, which means the pickup can be taken at once.
        return world().spawn(Pickup{at, 0.0f, kind}, Transform::from_translation(at), Visibility::Inherited);
    }
    std::vector<Entity> pickups() {
        std::vector<Entity> out;
        for (auto [entity, found] : world().query<Pickup>()) out.push_back(entity);
        return out;
    }
    std::vector<Entity> coins() {
        std::vector<Entity> out;
        for (auto [entity, found] : world().query<Pickup>()) {
            if (found.kind == PickupKind::Coin) out.push_back(entity);
        }
        return out;
    }
    // Counts the entities with an AudioPlayer. The cast only silences the warning about an unused
    // loop variable.
    size_t sounds_playing() {
        size_t n = 0;
        for (auto item : world().query<engine::audio::AudioPlayer>()) {
            static_cast<void>(item);
            ++n;
        }
        return n;
    }
    // Adds a gun with 30 rounds a clip. `melee` is a number used as a flag, where 1 marks a melee
    // weapon.
    void carry(int32_t reserve, int32_t max_ammo, int32_t melee) {
        weapons::WeaponState gun;
        gun.name = "Weapon1";
        gun.def.ammo_in_clip = 30;
        gun.def.max_ammo = max_ammo;
        gun.def.is_melee = melee;
        gun.reserve = reserve;
        world().res_mut<weapons::Loadout>().weapons.push_back(gun);
    }
    // The entity must be alive and have the component, as neither is checked. A taken coin is
    // removed from the world, so ask alive() about it instead.
    const Pickup& state(Entity e) { return *world().get<Pickup>(e); }
    Visibility shown(Entity e) { return *world().get<Visibility>(e); }

    engine::app::App app;
};

// ---- placement ----

TEST_F(PickupApp, BonusMarkersGetHealthAndAmmoInTurnEachShowingOnlyItsOwnNode) {
    const std::vector<glm::vec3> points{{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}, {12, 0, 1}};
    markers(points);
    start();
    // The nodes checked below belong to the model and do not exist until it has loaded and
    // spawned.
    settle();
    EXPECT_TRUE(log_.contains(engine::log::Level::info, "5 pickups"));
    const std::vector<Entity> placed = pickups();
    ASSERT_EQ(placed.size(), 5u);
    for (size_t i = 0; i < placed.size(); ++i) {
        // The kinds alternate by marker: the first, third and fifth are health, the second and
        // fourth ammo.
        const PickupKind kind = i % 2 == 0 ? PickupKind::Health : PickupKind::Ammo;
        EXPECT_EQ(state(placed[i]).kind, kind) << i;
        EXPECT_EQ(state(placed[i]).home, points[i]) << i;
        EXPECT_EQ(world().get<engine::ecs::Name>(placed[i])->value, "pickup " + std::string(printed_name(kind)));
        std::vector<std::string> hidden;
        std::vector<std::string> others;
        // Walks the model's whole tree and sorts the named nodes into hidden and not hidden. A
        // node without a Visibility counts as not hidden, so one the code forgot would show up in
        // `others`.
        for (const Entity node : engine::ecs::descendants_depth_first(world(), placed[i])) {
            const auto* name = world().get<engine::ecs::Name>(node);
            if (name == nullptr) continue;
            const auto* visibility = world().get<Visibility>(node);
            (visibility != nullptr && *visibility == Visibility::Hidden ? hidden : others).push_back(name->value);
        }
        // The sample model has the kinds health, ammo, Coin and armor; armor is never shown.
        const std::vector<std::string> expected_hidden = kind == PickupKind::Health
                                                             ? std::vector<std::string>{"ammo", "Coin", "armor"}
                                                             : std::vector<std::string>{"health", "Coin", "armor"};
        EXPECT_EQ(hidden, expected_hidden) << i;
        // Comparing the full list proves that the kind's own node is the single visible one.
        EXPECT_EQ(others, std::vector<std::string>{std::string(model_node(kind))}) << i;
    }
    const auto& assets = world().res<PickupAssets>();
    for (size_t slot = 0; slot < pickup_sound_count; ++slot) {
        // The sample data provides the sounds of slots 0, 1 and 17; the other slots stay empty and
        // startup carries on.
        EXPECT_EQ(assets.sounds[slot].has_value(), slot == 0 || slot == 1 || slot == 17) << slot;
    }
}

TEST_F(PickupApp, NoBonusMarkersLogsNoPickups) {
    markers({});
    start();
    EXPECT_TRUE(log_.contains(engine::log::Level::info, "0 pickups"));
    EXPECT_TRUE(pickups().empty());
    env::set("BKFR_PRIZE", "");
    frame(0.1);
    // The prize is placed from the bonus markers, so without any there is no place for a coin,
    // even when one is asked for.
    EXPECT_TRUE(coins().empty());
}

class NoModelPickupApp : public PickupApp {
protected:
    // Uses the empty data folder, where the model cannot be found.
    NoModelPickupApp() : PickupApp(false) {}
};

TEST_F(NoModelPickupApp, WithoutTheModelThereAreNoPickupsNoCoinsAndNoLine) {
    markers({{0, 0, 0}, {2, 0, 0}});
    start();
    env::set("BKFR_PRIZE", "1");
    frame(0.1);
    EXPECT_TRUE(pickups().empty());
    // The assets resource itself is absent, so systems that need it have to cope with a null
    // pointer.
    EXPECT_EQ(world().resource<PickupAssets>(), nullptr);
    // The bare word would also match a line such as "0 pickups", so this rules out that line too.
    EXPECT_FALSE(log_.contains(engine::log::Level::info, "pickups"));
    EXPECT_FALSE(log_.contains(engine::log::Level::info, "wave prize"));
}

// ---- taking ----

struct TakeCase {
    const char* name;
    PickupKind kind;
    float health;
    std::optional<int32_t> reserve;  // a gun with this reserve, max 50, 30 a clip; none: no weapon
    // Has no effect in the cases without a gun.
    int32_t melee;
    float distance;
    bool taken;
    float health_after;
    // Not checked when `reserve` is empty, so the 0 there is a filler.
    int32_t reserve_after;
};

class TakeRules : public PickupApp, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(TakeRules, TakeOnlyWhatThePlayerCanUse) {
    const TakeCase& c = GetParam();
    world().res_mut<combat::PlayerVitals>().health = c.health;
    // Without a reserve the loadout stays empty, which is the no-weapon case.
    if (c.reserve) carry(*c.reserve, 50, c.melee);
    player_at({0, 1, 0});
    // Player and pickup share the same height, so `distance` is the full distance between them.
    const Entity box = pickup(c.kind, {c.distance, 1, 0});
    // With no time passed the bob offset is 0, so the distance is exact, and a fresh respawn timer
    // has not started to run down.
    frame(0.0);
    EXPECT_EQ(state(box).respawn_timer, c.taken ? pickup_respawn_secs : 0.0f);
    EXPECT_EQ(shown(box), c.taken ? Visibility::Hidden : Visibility::Inherited);
    EXPECT_EQ(world().res<combat::PlayerVitals>().health, c.health_after);
    if (c.reserve) {
        EXPECT_EQ(world().res<weapons::Loadout>().weapons[0].reserve, c.reserve_after);
    }
    EXPECT_EQ(log_.contains(engine::log::Level::info, "picked up"), c.taken);
}

// Health adds half of the full 9: 3 + 4.5 = 7.5, while 8 + 4.5 is cut to 9. Ammo adds one clip: 10
// + 30 = 40, while 40 + 30 is cut to 50. The reach is exclusive, so 2.2 is too far and 2.19 is
// near enough. Whatever would change nothing is left lying.
INSTANTIATE_TEST_SUITE_P(
    Cases, TakeRules,
    ::testing::Values(TakeCase{"HealthTopsUpToFull", PickupKind::Health, 8.0f, {}, 0, 1.0f, true, 9.0f, 0},
                      TakeCase{"HealthAddsHalf", PickupKind::Health, 3.0f, {}, 0, 1.0f, true, 7.5f, 0},
                      TakeCase{"FullHealthLeavesIt", PickupKind::Health, 9.0f, {}, 0, 1.0f, false, 9.0f, 0},
                      TakeCase{"DeadPlayerTakesNothing", PickupKind::Health, 0.0f, {}, 0, 1.0f, false, 0.0f, 0},
                      TakeCase{"ExactlyAtReachStays", PickupKind::Health, 5.0f, {}, 0, 2.2f, false, 5.0f, 0},
                      TakeCase{"JustInsideReach", PickupKind::Health, 5.0f, {}, 0, 2.19f, true, 9.0f, 0},
                      TakeCase{"AmmoAddsAClip", PickupKind::Ammo, 9.0f, 10, 0, 1.0f, true, 9.0f, 40},
                      TakeCase{"AmmoStopsAtMaximum", PickupKind::Ammo, 9.0f, 40, 0, 1.0f, true, 9.0f, 50},
                      TakeCase{"FullReserveLeavesIt", PickupKind::Ammo, 9.0f, 50, 0, 1.0f, false, 9.0f, 50},
                      TakeCase{"MeleeLeavesIt", PickupKind::Ammo, 9.0f, 0, 1, 1.0f, false, 9.0f, 0},
                      TakeCase{"NoWeaponLeavesIt", PickupKind::Ammo, 9.0f, {}, 0, 1.0f, false, 9.0f, 0}),
    [](const ::testing::TestParamInfo<TakeCase>& info) { return std::string(info.param.name); });

TEST_F(PickupApp, TwoInReachAreBothTakenEachWithItsSoundAndLine) {
    // The first and third markers give health, the second ammo, which lies far away. The player
    // stands half a metre from both health pickups.
    markers({{0, 0, 0}, {40, 0, 0}, {1, 0, 0}});
    start();
    settle();
    world().res_mut<combat::PlayerVitals>().health = 2.0f;
    player_at({0.5f, 0, 0});
    // Drops the lines written during startup, so the count below covers this one frame.
    log_.clear();
    frame(0.0);
    // 2 + 4.5 = 6.5 after the first, still short of full, so the second is useful too and takes it
    // to 9. A starting health of 4.5 or more would leave the second one lying.
    EXPECT_EQ(world().res<combat::PlayerVitals>().health, 9.0f);
    size_t health_taken = 0;
    for (auto [entity, found] : world().query<Pickup>()) {
        if (found.kind == PickupKind::Health && found.respawn_timer > 0.0f) ++health_taken;
    }
    EXPECT_EQ(health_taken, 2u);
    // Both sounds play side by side. This relies on settle() above, which waited for the loads.
    EXPECT_EQ(sounds_playing(), 2u);
    size_t lines = 0;
    for (const auto& record : log_.records()) lines += record.text == "picked up Health" ? 1 : 0;
    EXPECT_EQ(lines, 2u);
}

TEST_F(PickupApp, NothingIsTakenWithoutAPlayerBody) {
    world().res_mut<combat::PlayerVitals>().health = 2.0f;
    const Entity box = pickup(PickupKind::Health, {0, 0, 0});
    frame(0.0);
    EXPECT_EQ(state(box).respawn_timer, 0.0f);
    EXPECT_EQ(world().res<combat::PlayerVitals>().health, 2.0f);
}

TEST_F(PickupApp, APickupBobsIntoReach) {
    world().res_mut<combat::PlayerVitals>().health = 2.0f;
    // 2.3 m below the home: out of reach at rest, within it near the bottom of the bob.
    player_at({0, -2.3f, 0});
    const Entity box = pickup(PickupKind::Health, {0, 0, 0});
    frame(0.0);
    EXPECT_EQ(state(box).respawn_timer, 0.0f);
    // The bob reaches 0.15 down, which shortens 2.3 to 2.15, inside the reach of 2.2. One full bob
    // takes about 3.14 seconds and 64 frames of 1/16 make 4, so the low point is sure to come. The
    // loop stops in the frame of the taking.
    for (int i = 0; i < 64 && state(box).respawn_timer == 0.0f; ++i) frame(1.0 / 16.0);
    EXPECT_GT(state(box).respawn_timer, 0.0f);
    // The reach is measured from where the pickup is drawn, not from its home.
    EXPECT_LT(glm::distance(world().get<Transform>(box)->translation, glm::vec3(0, -2.3f, 0)), pickup_reach);
}

TEST_F(PickupApp, PickupsSpinAndBobOnTheGameClock) {
    const Entity box = pickup(PickupKind::Ammo, {1, 2, 3});
    for (int i = 0; i < 4; ++i) frame(0.25);
    // Reads the clock the systems use instead of assuming four times 0.25, so the expected values
    // match whatever time was counted.
    const double t = world().res<engine::app::VirtualTime>().elapsed;
    const Transform& placed = *world().get<Transform>(box);
    EXPECT_NEAR(placed.translation.y, 2.0f + 0.15f * std::sin(2.0f * static_cast<float>(t)), 1e-5f);
    EXPECT_EQ(placed.translation.x, 1.0f);
    const glm::vec3 turned = placed.rotation * glm::vec3(1, 0, 0);
    // A turn by the angle a about the y axis takes (1, 0, 0) to (cos a, 0, -sin a), so this
    // recovers a. It works up to half a turn; one second gives 1.5 radians.
    EXPECT_NEAR(std::atan2(-turned.z, turned.x), 1.5f * static_cast<float>(t), 1e-4f);
}

TEST_F(PickupApp, ATakenPickupComesBackAfterFifteenGameSeconds) {
    world().res_mut<combat::PlayerVitals>().health = 2.0f;
    const Entity player = player_at({0, 0, 0});
    const Entity box = pickup(PickupKind::Health, {0, 0, 0});
    frame(0.0);
    ASSERT_EQ(shown(box), Visibility::Hidden);
    // Moves the player out of reach, otherwise the still wounded player would take the pickup
    // again as soon as it returned.
    world().get_mut<Transform>(player)->translation = {30, 0, 0};
    // A stopped clock (paused) does not count down.
    for (int i = 0; i < 10; ++i) frame(0.0);
    EXPECT_EQ(state(box).respawn_timer, pickup_respawn_secs);
    // 59 x 0.25 = 14.75 seconds, a quarter second short of the fifteen.
    for (int i = 0; i < 59; ++i) frame(0.25);
    EXPECT_GT(state(box).respawn_timer, 0.0f);
    EXPECT_EQ(shown(box), Visibility::Hidden);
    // The first of these frames completes the fifteen seconds; the second shows that the timer
    // then rests at exactly 0.
    frame(0.25);
    frame(0.25);
    EXPECT_EQ(state(box).respawn_timer, 0.0f);
    EXPECT_EQ(shown(box), Visibility::Inherited);
}

// ---- the prize coin and the wallet ----

TEST(CoinsAfterPrize, SaturateAndNeverGoNegative) {
    constexpr int64_t top = std::numeric_limits<int64_t>::max();
    // One coin is added, then the result is kept within 0 and the maximum: -1 becomes 0, -7 would
    // be -6 and is raised to 0, and the maximum stays where it is instead of wrapping.
    const std::pair<int64_t, int64_t> cases[] = {{0, 1}, {41, 42}, {top - 1, top}, {top, top}, {-1, 0}, {-7, 0}};
    for (const auto& [before, after] : cases) EXPECT_EQ(coins_after_prize(before), after) << before;
}

TEST_F(PickupApp, ACoinGoesIntoTheSavedWalletAndLeaves) {
    world().res_mut<wallet::Wallet>() = {41, 3};
    // The file starts out equal to the resource, so both have to show 42 afterwards, with the gems
    // untouched.
    put_config("wallet.json", "{\"coins\": 41, \"gems\": 3}");
    player_at({0, 0, 0});
    const Entity coin = pickup(PickupKind::Coin, {1, 0, 0});
    frame(0.0);
    // Unlike health and ammo, a coin is removed from the world and not hidden for a later return.
    EXPECT_FALSE(world().alive(coin));
    EXPECT_EQ(world().res<wallet::Wallet>(), (wallet::Wallet{42, 3}));
    EXPECT_EQ(wallet::load_wallet(), (wallet::Wallet{42, 3}));
    EXPECT_TRUE(log_.contains(engine::log::Level::info, "picked up Coin"));
}

TEST_F(PickupApp, ACoinWhoseWalletCannotBeSavedIsStillTaken) {
    block_config_folder();
    player_at({0, 0, 0});
    const Entity coin = pickup(PickupKind::Coin, {1, 0, 0});
    frame(0.0);
    EXPECT_FALSE(world().alive(coin));
    // The wallet in memory counts the coin, from 0 to 1, although the file could not be written;
    // the player loses it only if no later save succeeds.
    EXPECT_EQ(world().res<wallet::Wallet>().coins, 1);
    EXPECT_TRUE(warned("could not save the wallet"));
}

class WavePrize : public PickupApp {
protected:
    WavePrize() {
        // The middle between these two markers is (1, 0, 2), where the prize is expected.
        markers({{0, 0, 0}, {2, 0, 4}});
        start();
        // Clears the startup lines, so later log checks see the prize alone.
        log_.clear();
    }
    // Replaces the wave state and runs one frame, as if the wave system had just reported it. A
    // wave counts as cleared when its number is above 0 and `remaining` is 0.
    void wave(uint32_t number, uint32_t remaining, float next_wave_in) {
        world().insert_resource(bots::Wave{number, remaining, next_wave_in});
        frame(0.1);
    }
    Entity only_coin() {
        const std::vector<Entity> found = coins();
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. The none entity
        // then avoids reading from an empty list.
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? Entity::none() : found[0];
    }
};

TEST_F(WavePrize, EachClearedWavePlacesOneCoinThatTheNextClearedWaveReplaces) {
    // Wave 0 has nothing remaining either, but that is the time before the first wave and earns no
    // coin.
    wave(0, 0, 2.0f);
    wave(1, 4, 0.0f);
    EXPECT_TRUE(coins().empty());
    wave(3, 0, 10.25f);
    const Entity first = only_coin();
    EXPECT_EQ(state(first).home, glm::vec3(1, 0, 2));
    EXPECT_EQ(world().get<engine::ecs::Name>(first)->value, "pickup Coin");
    EXPECT_TRUE(log_.contains(engine::log::Level::info, "wave prize at [1, 0, 2]"));
    // The same wave is still cleared in the next frames, and must not pay a second time.
    wave(3, 0, 5.0f);
    // A running wave leaves the old coin lying, so the player can still fetch it until the next
    // prize.
    wave(4, 6, 0.0f);
    EXPECT_EQ(only_coin(), first);
    wave(4, 0, 10.25f);
    const Entity second = only_coin();
    EXPECT_NE(second, first);
    EXPECT_FALSE(world().alive(first));
}

TEST_F(WavePrize, BkfrPrizePlacesACoinAtOnceAsThePrizeOfWaveOne) {
    // Set after startup, so the variable has to be looked up in the running frames.
    env::set("BKFR_PRIZE", "");
    frame(0.1);
    const Entity first = only_coin();
    // The coin already counts as the prize of wave 1, so clearing that wave keeps the same entity;
    // wave 2 then replaces it.
    wave(1, 0, 10.25f);
    EXPECT_EQ(only_coin(), first);
    wave(2, 0, 10.25f);
    EXPECT_NE(only_coin(), first);
}

}  // namespace
}  // namespace brickfire::pickups
