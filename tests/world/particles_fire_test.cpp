// Bursts, barrels, flashes and the visibility trace.

#include <optional>
#include <ostream>
#include <string>

#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "tests/world/fx_app.hpp"

namespace brickfire::particles::testing {
namespace {

// A fragment of definition keys without braces, for splicing into the extras. The 10 s life
// outlasts the tests that use it, so a particle that vanishes there was removed by the runtime,
// not by age.
const std::string kLooping = R"("v": 2, "looping": true, "duration": 10, "rate": 40, "life": 10)";

// Tests place flash and emitter nodes under a model root, write a Burst for that root and step a
// frame, which sets up the new nodes before it fires them. flash() dereferences the component
// pointer unchecked, so call it only after a frame has turned the node's extras into a FlashFire.
class Bursts : public FxApp {
protected:
    Bursts() { camera(); }
    const FlashFire& flash(Entity entity) { return *world().get<FlashFire>(entity); }
};

struct BarrelCase {
    std::string name;
    // Empty means that the gun gets no Barrel component at all, which differs from a counter of 0:
    // without one, both flashes fire.
    std::optional<uint64_t> counter;
    bool fires_a;
    bool fires_b;
};

void PrintTo(const BarrelCase& c, std::ostream* os) { *os << c.name; }

class Barrels : public Bursts, public ::testing::WithParamInterface<BarrelCase> {};

// With two flashes the expected choice is the counter modulo 2, in the order the nodes were added:
// 3 % 2 = 1 picks B, 4 % 2 = 0 picks A. Creating B before A would swap the expectations.
TEST_P(Barrels, PickWhichFlashFires) {
    const BarrelCase& c = GetParam();
    const Entity gun = model("weapons/gun");
    if (c.counter) {
        world().insert(gun, Barrel{*c.counter});
    }
    const Entity a = node(gun, flash_extras(0.5f), "A");
    const Entity b = node(gun, flash_extras(0.5f), "B");
    const Entity under_a = node(a, particle_extras(R"("v": 2, "looping": true, "duration": 1)"));
    const Entity under_b = node(b, particle_extras(R"("v": 2, "looping": true, "duration": 1)"));
    burst(gun);
    frame();
    EXPECT_EQ(flash(a).remaining > 0.0f, c.fires_a);
    EXPECT_EQ(flash(b).remaining > 0.0f, c.fires_b);
    // Emitters of a flash that did not fire still start, as plain one-shots.
    for (auto [emitter_node, flash_node, fired] :
         {std::tuple{under_a, a, c.fires_a}, std::tuple{under_b, b, c.fires_b}}) {
        const ParticleEmitter& e = emitter(emitter_node);
        EXPECT_TRUE(e.playing);
        // Only an emitter started by its flash is tied to it and keeps cycling. Under the other
        // flash the same looping definition plays a single cycle and has no flash to stop it.
        EXPECT_EQ(e.restart_at_cycle_end, fired);
        EXPECT_EQ(e.flash, fired ? std::optional<Entity>(flash_node) : std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Barrels,
                         ::testing::Values(BarrelCase{"CounterThreeFiresB", 3, false, true},
                                           BarrelCase{"CounterFourFiresA", 4, true, false},
                                           BarrelCase{"NoBarrelFiresAll", std::nullopt, true, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Bursts, RepeatedBurstsKeepALoopingFlashEmitterRunningUntilTheFlashEnds) {
    // A power of two, so the sums of steps are exact and the flash ends on a predictable frame
    // rather than one later through rounding.
    constexpr double step = 1.0 / 32.0;
    const Entity gun = model("weapons/gun");
    const Entity muzzle = node(gun, flash_extras(0.125f), "Muzzle");
    const Entity fx = node(muzzle, particle_extras(kLooping));
    for (int i = 0; i < 8; ++i) {
        // Bursts come every 0.0625 s, half the flash time of 0.125 s, so each one renews the flash
        // before it can run out.
        if (i % 2 == 0) {
            burst(gun);
        }
        frame(step);
    }
    // Started once: the cycle time ran on through every Burst.
    EXPECT_FLOAT_EQ(emitter(fx).time, 0.25f);
    EXPECT_GT(particle_count(), 0u);
    // Each live particle contributes one quad of four vertices to the batches.
    EXPECT_EQ(batched_vertices(), 4 * particle_count());
    // The last Burst came with the seventh frame: 0.125 s after it, everything stops at once.
    frame(step);
    // The firing frame already counts against the flash: 0.125 s is four steps, used up by frames
    // seven to ten. This is the ninth, with one step left.
    EXPECT_TRUE(emitter(fx).playing);
    frame(step);
    EXPECT_FALSE(emitter(fx).playing);
    // The particles still had most of their 10 s to live, so the end of the flash removes them
    // along with stopping the emitter.
    EXPECT_EQ(particle_count(), 0u);
    EXPECT_TRUE(batches().empty());
    // The link to the flash outlives the stop; playing is what tells whether the emitter runs.
    EXPECT_EQ(emitter(fx).flash, muzzle);
}

TEST_F(Bursts, OneShotFlashEmitterRestartsOnlyAfterItsCycleEnded) {
    const Entity gun = model("weapons/gun");
    // One second outlasts the whole test, so the emitter stops through its own 0.06 s cycle and
    // not because the flash ended.
    const Entity muzzle = node(gun, flash_extras(1.0f), "Muzzle");
    const Entity fx = node(muzzle, particle_extras(R"("v": 2, "duration": 0.06, "life": 10)"));
    burst(gun);
    frame(0.025);
    burst(gun);
    frame(0.025);
    // A restart by the second Burst would have given 0.025 here.
    EXPECT_FLOAT_EQ(emitter(fx).time, 0.05f);  // mid-cycle: runs on
    // The time would reach 0.075, past the duration of 0.06.
    frame(0.025);
    EXPECT_FALSE(emitter(fx).playing);  // cycle over
    burst(gun);
    frame(0.025);
    EXPECT_TRUE(emitter(fx).playing);
    EXPECT_FLOAT_EQ(emitter(fx).time, 0.025f);
}

TEST_F(Bursts, FlashTargetIsTheNamedDescendantOrTheFlashItself) {
    const Entity gun = model("weapons/gun");
    const Entity named = node(gun, flash_extras(0.5f, "Barrel2"), "FlashA");
    const Entity unknown = node(gun, flash_extras(0.5f, "Nowhere"), "FlashB");
    const Entity barrel = node(gun, "{}", "Barrel2");
    const Entity barrel_fx = node(barrel, particle_extras(""));
    burst(gun);
    frame();
    EXPECT_EQ(world().get<FlashFire>(named)->target, barrel);
    EXPECT_EQ(world().get<FlashFire>(unknown)->target, unknown);
    // The emitter sits under a sibling of the flash, not below the flash itself. Being under the
    // resolved target is what ties it to the flash.
    EXPECT_EQ(emitter(barrel_fx).flash, named);
    // A flash whose target has no emitter only runs its timer.
    EXPECT_GT(world().get<FlashFire>(unknown)->remaining, 0.0f);
}

// The first Burst finds no node of that name and stores the flash itself as target. The node added
// afterwards would match a second lookup, so an unchanged target shows that none took place.
TEST_F(Bursts, TargetIsResolvedOnceAndKept) {
    const Entity gun = model("weapons/gun");
    const Entity flash_node = node(gun, flash_extras(0.5f, "Late"), "Flash");
    burst(gun);
    frame();
    node(gun, "{}", "Late");
    burst(gun);
    frame();
    EXPECT_EQ(world().get<FlashFire>(flash_node)->target, flash_node);
}

TEST_F(Bursts, EmittersOutsideFlashesRestartEveryBurstAndNeverLoop) {
    const Entity gun = model("weapons/gun");
    const Entity fx = node(gun, particle_extras(kLooping));
    burst(gun);
    frames(3, 0.025);
    burst(gun);
    frame(0.025);
    // Three frames had brought the time to 0.075. The Burst sets it back to zero and the same
    // frame adds 0.025; running on would give 0.1.
    EXPECT_FLOAT_EQ(emitter(fx).time, 0.025f);
    EXPECT_FALSE(emitter(fx).restart_at_cycle_end);
    EXPECT_FALSE(emitter(fx).flash);
}

TEST_F(Bursts, BurstOfAnEmitterItselfOrAGoneEntityStartsNothing) {
    const Entity gun = model("weapons/gun");
    const Entity fx = node(gun, particle_extras(kLooping));
    // Sets the emitter up first, so that it exists and is idle when the Burst naming it arrives.
    frame();
    burst(fx);
    const Entity gone = world().spawn();
    world().despawn(gone);
    // A Burst may outlive its entity, so the runtime has to accept one whose target was despawned
    // before the frame that reads it.
    burst(gone);
    frame();
    EXPECT_FALSE(emitter(fx).playing);
}

TEST_F(Bursts, VisibilityTraceOncePerVirtualSecond) {
    env::set("BKFR_TRACE_FX", "");
    engine::log::Capture capture;
    const Entity gun = model("weapons/gun");
    node(gun, particle_extras(R"("life": 100)"));
    burst(gun);
    frames(8, 0.25);
    // Scans all captured records anew on each call, keeping only this trace's lines, so the count
    // is the total since the capture began.
    auto lines = [&] {
        std::vector<std::string> out;
        for (const auto& record : capture.records()) {
            if (record.text.starts_with("fx vis: ")) {
                out.push_back(record.text);
            }
        }
        return out;
    };
    // Eight frames of 0.25 s make two virtual seconds, hence two lines. The first comes at age 1
    // of a life of 100, where the fade leaves an alpha of 1 - 1/100 = 0.990.
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_EQ(lines()[0],
              "fx vis: 1 particles, 1 inherited, 0 drawn; [1.00, 1.00, 1.00] "
              "Some(([1.000, 1.000, 1.000, 0.990], Add))");
    // The frames go on but the virtual clock stands still, so no further second completes and no
    // line is added.
    world().res_mut<engine::app::VirtualTime>().pause();
    frames(8, 0.25);
    EXPECT_EQ(lines().size(), 2u);
}

}  // namespace
}  // namespace brickfire::particles::testing
