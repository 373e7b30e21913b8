// Graphics options and post-process profiles: the profile lookup, the per-camera plan, and the
// system's change gate on a headless app.

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/settings.hpp"
#include "src/armory/preview_camera.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/graphics.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::graphics {
namespace {

using settings::AntiAliasing;
using settings::Settings;
namespace render = engine::render;

// The bloom intensity serves as a label that tells a test which profile the lookup returned.
Profile named(float bloom_intensity) {
    Profile p;
    p.bloom = Effect{};
    p.bloom->intensity = bloom_intensity;
    return p;
}

// Case is ignored, so arena finds ARENA, and beach, which has no entry, falls back to
// DefaultGraphics. lobby and lobby_night take Menu_Custom, although the table has a Lobby entry;
// Lobby with a capital escapes that rule and finds its own entry.
TEST(ChooseProfile, LobbyCaseAndFallback) {
    const tables::ProfilesTable table{
        {"Menu_Custom", named(1)}, {"ARENA", named(2)}, {"DefaultGraphics", named(3)}, {"Lobby", named(4)}};
    struct Case {
        std::string_view map;
        float expected;
    };
    for (Case c : {Case{"lobby", 1}, Case{"lobby_night", 1}, Case{"arena", 2}, Case{"Lobby", 4}, Case{"beach", 3}}) {
        const Profile* p = choose_profile(table, c.map);
        ASSERT_NE(p, nullptr) << c.map;
        EXPECT_EQ(p->bloom->intensity, c.expected) << c.map;
    }
    // The fallback name must match exactly, so nothing is found here and the result is null. In
    // the check after this one Arena wins, because a capital A sorts before a small one.
    EXPECT_EQ(choose_profile({{"defaultgraphics", named(1)}}, "arena"), nullptr);
    // Several names equal ignoring case: the byte-wise smallest, whatever the table's order.
    EXPECT_EQ(choose_profile({{"arena", named(5)}, {"Arena", named(6)}}, "ARENA")->bloom->intensity, 6);
}

TEST(PlanCamera, EmptyEffectsTakeTheirDefaults) {
    Profile profile;
    profile.bloom = Effect{};
    profile.motion_blur = Effect{};
    Settings options;
    options.motion_blur = true;
    // The three numbers are the camera's own order, then the lowest and the highest order. With
    // all of them 0 the camera is both first and last, so it can get the effects of both.
    const CameraPlan plan = plan_camera(options, &profile, 0, 0, 0);
    ASSERT_TRUE(plan.bloom);
    EXPECT_EQ(plan.bloom->intensity, 0.0f);
    EXPECT_EQ(plan.bloom->threshold, 1.0f);
    EXPECT_FLOAT_EQ(plan.bloom->high_pass_frequency, 0.7f);
    EXPECT_EQ(plan.bloom->composite_mode, render::Bloom::Composite::Additive);
    ASSERT_TRUE(plan.motion_blur);
    EXPECT_EQ(plan.motion_blur->shutter_angle, 0.75f);
    EXPECT_EQ(plan.motion_blur->samples, 10u);
    // The anti-aliasing option was left alone, so SMAA is what default settings give.
    EXPECT_EQ(plan.smaa->preset, render::Smaa::Preset::High);
}

TEST(PlanCamera, DerivedValuesAndUnsafeInputs) {
    Profile profile;
    profile.bloom = Effect{};
    profile.bloom->intensity = 10.0f;
    profile.bloom->diffusion = 0.0f;
    profile.bloom->threshold = -1.0f;
    profile.color_grading = Effect{};
    // -100 makes a factor of 1 - 100/100 = 0, whose logarithm is minus infinity, so the factor is
    // held at 0.01. The +100 set later makes a factor of 2, and log2(2) = 1.
    profile.color_grading->brightness = -100.0f;
    profile.motion_blur = Effect{};
    profile.motion_blur->sample_count = 0u;
    Settings options;
    options.motion_blur = true;
    CameraPlan plan = plan_camera(options, &profile, 0, 0, 0);
    EXPECT_EQ(plan.bloom->intensity, 0.5f);
    // Diffusion 0 gives 0.15 rather than 0, and the 20 set further down gives 1.0.
    EXPECT_EQ(plan.bloom->high_pass_frequency, 0.15f);
    EXPECT_EQ(plan.bloom->threshold, 0.0f);  // clamped, not NaN
    EXPECT_EQ(plan.motion_blur->samples, 1u);
    EXPECT_FLOAT_EQ(plan.color_grading.global.exposure, std::log2(0.01f));
    profile.bloom->diffusion = 20.0f;
    profile.color_grading->brightness = 100.0f;
    plan = plan_camera(options, &profile, 0, 0, 0);
    EXPECT_EQ(plan.bloom->high_pass_frequency, 1.0f);
    EXPECT_EQ(plan.color_grading.global.exposure, 1.0f);
}

TEST(PlanCamera, SwitchesAndOrders) {
    Profile profile;
    // An empty Effect is enough to switch each of these on. What the plans below lack is therefore
    // due to the options or the camera's order, until active is cleared near the end.
    for (auto member : {&Profile::ambient_occlusion, &Profile::bloom, &Profile::chromatic_aberration,
                        &Profile::lens_distortion, &Profile::motion_blur}) {
        profile.*member = Effect{};
    }
    Settings options;
    options.motion_blur = true;
    options.anti_aliasing = AntiAliasing::Msaa;
    // Order -1 is the lowest of -1 to 3, so this is the first camera; bloom is left to the last
    // one.
    CameraPlan first = plan_camera(options, &profile, -1, -1, 3);
    EXPECT_EQ(first.msaa_samples, 4u);
    EXPECT_FALSE(first.ambient_occlusion);  // never with MSAA
    EXPECT_TRUE(first.motion_blur);
    EXPECT_FALSE(first.bloom);
    options.anti_aliasing = AntiAliasing::Taa;
    first = plan_camera(options, &profile, -1, -1, 3);
    EXPECT_TRUE(first.ambient_occlusion);
    EXPECT_TRUE(first.temporal_anti_aliasing);
    // Order 3 is the highest, so bloom, chromatic aberration and lens distortion land here, while
    // ambient occlusion and temporal anti-aliasing stay with the first camera.
    CameraPlan last = plan_camera(options, &profile, 3, -1, 3);
    EXPECT_TRUE(last.bloom && last.chromatic_aberration && last.lens_distortion);
    EXPECT_FALSE(last.ambient_occlusion || last.temporal_anti_aliasing || last.smaa || last.fxaa);
    // An option that is off wins over a profile that has the effect.
    options.bloom = false;
    options.chromatic_aberration = false;
    last = plan_camera(options, &profile, 3, -1, 3);
    EXPECT_FALSE(last.bloom || last.chromatic_aberration || last.lens_distortion);
    // Both flags must be on for the effect. TAA is still chosen here, so MSAA isn't what takes it
    // away.
    profile.ambient_occlusion->enabled = true;
    profile.ambient_occlusion->active = false;
    EXPECT_FALSE(plan_camera(options, &profile, 0, 0, 0).ambient_occlusion);
    options.anti_aliasing = AntiAliasing::Fxaa;
    // Anti-aliasing comes from the options alone, so it is planned even with a null profile.
    EXPECT_TRUE(plan_camera(options, nullptr, 0, 0, 0).fxaa);
    EXPECT_FALSE(plan_camera(options, nullptr, 0, 0, 0).ambient_occlusion);  // no profile: no effect
}

class GraphicsApp : public ::testing::Test {
protected:
    GraphicsApp() {
        // The one profile is the fallback, so both maps used below, arena and beach, end up with
        // it.
        data.put("maps/postprocess.json", R"({"DefaultGraphics": {"Bloom": {"intensity": 1}}})");
        app.world().insert_resource(DataDir{data.path().string()});
        app.world().insert_resource(CurrentMap{"arena"});
        app.world().insert_resource(Settings{});
        app.world().insert_resource(render::RenderSettings{});
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(apply_graphics_settings));
    }
    engine::ecs::Entity camera(int64_t order) {
        return app.world().spawn(render::Camera{.order = order}, render::PerspectiveProjection{});
    }
    // Declared before app, so the folder outlives it: members are destroyed in reverse order.
    engine::testing::TempFolder data;
    engine::app::App app;
};

TEST_F(GraphicsApp, AppliesOnChangesOnly) {
    const auto cam = camera(0);
    const auto preview = app.world().spawn(render::Camera{}, render::PerspectiveProjection{}, armory::PreviewCamera{});
    app.update();
    EXPECT_TRUE(app.world().has<render::Bloom>(cam));
    EXPECT_TRUE(app.world().has<render::Hdr>(cam));
    EXPECT_FALSE(app.world().has<render::Hdr>(preview));
    // Removing bloom by hand is the probe: a new application would put it back, so its absence
    // after the frame shows that the system held still.
    app.world().remove<render::Bloom>(cam);
    app.update();
    EXPECT_FALSE(app.world().has<render::Bloom>(cam));  // nothing changed: no new application
    // Writing one setting has everything applied again, so bloom comes back although only vsync
    // changed.
    app.world().res_mut<Settings>().vsync = false;
    app.update();
    EXPECT_TRUE(app.world().has<render::Bloom>(cam));
    EXPECT_FALSE(app.world().res<render::RenderSettings>().vsync);
    // Applying with the option off must take away the bloom that the previous frame added.
    app.world().res_mut<Settings>().bloom = false;
    app.update();
    EXPECT_FALSE(app.world().has<render::Bloom>(cam));
}

TEST_F(GraphicsApp, NewCamerasAndMapsReapply) {
    const auto first = camera(0);
    app.update();
    app.world().remove<render::Bloom>(first);
    // A new camera is enough to set off an application, with no change to settings or map. It also
    // takes over the highest order, and bloom with it.
    const auto second = camera(1);
    app.update();
    EXPECT_FALSE(app.world().has<render::Bloom>(first));  // only the highest order gets bloom
    EXPECT_TRUE(app.world().has<render::Bloom>(second));
    app.world().remove<render::Bloom>(second);
    // beach resolves to the same profile as arena, so the changed name alone is what sets off the
    // new application.
    app.world().res_mut<CurrentMap>().name = "beach";
    app.update();
    EXPECT_TRUE(app.world().has<render::Bloom>(second));
}

}  // namespace
}  // namespace brickfire::graphics
