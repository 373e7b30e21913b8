// The lighting systems on a headless app with a real data folder: probes and lights at start,
// lightmaps on node meshes, additive and sky materials, and the blended-material alpha fix.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/assets.hpp"
#include "engine/asset/png.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/scene/components.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/lighting.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::lighting {
namespace {

using engine::asset::Assets;
using engine::asset::StandardMaterial;
using engine::ecs::Entity;
namespace render = engine::render;
namespace sc = engine::scene;

// Runs the lighting systems inside a real app without a window, on a temporary folder used as the
// game data. A test typically writes its files or sets its environment switch first, then calls
// start(), which stores the map info, registers the systems and runs the startup schedule once.
// Meshes and materials made after that are picked up while frames() steps the app, and the checks
// read the resulting components, resources and captured log. The environment belongs to the whole
// process, so the fixture clears its three switches both before and after a test.
class LightingApp : public ::testing::Test {
protected:
    LightingApp() {
        for (const char* name : {"BKFR_NOPROBES", "BKFR_NOSUN", "BKFR_NOLIGHTMAPS"}) {
            env::remove(name);
        }
        app.add_plugin("engine::asset", engine::asset::asset_plugin({data.path(), 1}));
        app.world().insert_resource(DataDir{data.path().string()});
        // The map name has to agree with the folder the tests write to: their probe files and
        // lightmaps lie under maps/arena.
        app.world().insert_resource(CurrentMap{"arena"});
        app.world().init_resource<Assets<StandardMaterial>>();
        app.world().init_resource<Assets<engine::asset::Mesh>>();
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
    }
    ~LightingApp() override {
        for (const char* name : {"BKFR_NOPROBES", "BKFR_NOSUN", "BKFR_NOLIGHTMAPS"}) {
            env::remove(name);
        }
    }
    // Whatever the startup systems read, such as probe files or BKFR_NOSUN, must be in place
    // before this call. The map info goes in before the schedule runs for the same reason.
    void start(map::MapInfo info) {
        app.world().insert_resource(std::move(info));
        add_lighting_systems(app.world());
        engine::app::run_schedule<scene::Startup>(app.world());
    }
    // Runs load_light_probes once more, as a scene build would.
    void load_light_probes_once() {
        // A schedule of its own runs this one system without the rest of Startup, so a test can
        // repeat the load after changing files, map info or environment.
        engine::app::Schedule once("once");
        once.add_systems(BKFR_SYSTEM(load_light_probes));
        once.run(app.world());
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            app.update_with_delta(1.0 / 64.0);
        }
    }
    template <typename C>
    size_t count() {
        size_t n = 0;
        for ([[maybe_unused]] auto item : app.world().query<engine::ecs::With<C>>()) {
            ++n;
        }
        return n;
    }
    // The byte count is passed apart from the JSON so that a test can make the two disagree.
    void put_probes(std::string_view json, size_t bytes) {
        data.put("maps/arena/probes.json", json);
        data.put("maps/arena/probes.bin", std::string(bytes, '\0'));
    }
    engine::asset::Handle<StandardMaterial> material(StandardMaterial m) {
        return app.world().res_mut<Assets<StandardMaterial>>().add(std::move(m));
    }
    // A default Entity{} as parent leaves the mesh without one, and empty extras leave the
    // GltfMaterialExtras component off altogether.
    Entity mesh(Entity parent, const engine::asset::Handle<StandardMaterial>& m, std::string material_extras = "") {
        const Entity e = app.world().spawn(sc::Mesh3d{}, sc::MeshMaterial3d{m});
        if (!material_extras.empty()) {
            app.world().insert(e, sc::GltfMaterialExtras{std::move(material_extras)});
        }
        if (parent != Entity{}) {
            app.world().add_child(parent, e);
        }
        return e;
    }

    // Members are destroyed in reverse order, so the folder must stay declared before the app: it
    // then exists when the app is built and outlives it.
    engine::testing::TempFolder data;
    engine::app::App app;
    engine::log::Capture log;
};

TEST_F(LightingApp, ProbeVolumeFromTheMapFolder) {
    // Six probes at 48 bytes make 288 bytes, exactly what the resolution asks for.
    put_probes(R"({"resolution":[2,1,3],"min":[0,0,0],"max":[2,2,2]})", 2 * 1 * 3 * 48);
    map::MapInfo info;
    info.render.ambient_intensity = 3.0f;
    start(info);
    EXPECT_TRUE(app.world().res<HasProbes>().value);
    // The map asks for an ambient brightness of 3, but a loaded probe volume takes its place and
    // turns it down to 0.
    EXPECT_EQ(app.world().res<render::AmbientLight>().brightness, 0.0f);
    auto probes = app.world().query<engine::ecs::Name, render::IrradianceVolume, engine::math::Transform>().single();
    ASSERT_TRUE(probes);
    const auto& [entity, name, volume, box] = *probes;
    EXPECT_EQ(name.value, "light probes");
    EXPECT_FALSE(volume.affects_lightmapped_meshes);
    // The box is larger than the 2 m between min and max. The numbers fit one extra probe spacing
    // per axis: on x 2 + 2/1 = 4, on z 2 + 2/2 = 3, while y with its single layer also comes to 4.
    EXPECT_EQ(box.scale, glm::vec3(4, 4, 3));
    const auto* image = app.world().res<Assets<engine::asset::Image>>().get(volume.voxels);
    ASSERT_NE(image, nullptr);
    // The image is three times as deep as the z resolution: 3 * 3 = 9.
    EXPECT_EQ(image->depth, 9u);
    EXPECT_TRUE(log.contains(engine::log::Level::info, "light probes: 2x1x3 irradiance volume, [4.0, 4.0, 3.0] m"));
}

TEST_F(LightingApp, BadProbeFilesLeaveTheMapsAmbientLight) {
    struct Case {
        std::string json;
        size_t bytes;
        bool warns;
    };
    // start() is not called in this test, so the resource checked below is put in place by hand.
    app.world().init_resource<HasProbes>();
    // The first file is one byte short, 383 instead of 384. In the second the empty file agrees
    // with a product of 0, so the zero resolution itself has to be refused. The third has only two
    // resolution numbers, with 2 * 2 * 48 = 192 bytes to match, and is turned down without a
    // warning.
    for (const Case& c : {Case{R"({"resolution":[2,2,2],"min":[0,0,0],"max":[1,1,1]})", 2 * 2 * 2 * 48 - 1, true},
                          Case{R"({"resolution":[0,2,2],"min":[0,0,0],"max":[1,1,1]})", 0, true},
                          Case{R"({"resolution":[2,2],"min":[0,0,0],"max":[1,1,1]})", 4 * 48, false}}) {
        put_probes(c.json, c.bytes);
        // Without this the warnings of the first two cases would still be counted in the third,
        // which expects none.
        log.clear();
        map::MapInfo info;
        info.render.ambient_intensity = 3.0f;
        app.world().insert_resource(info);
        load_light_probes_once();
        EXPECT_FALSE(app.world().res<HasProbes>().value) << c.json;
        EXPECT_EQ(app.world().res<render::AmbientLight>().brightness, 3.0f);
        EXPECT_EQ(log.count_at_least(engine::log::Level::warn) > 0, c.warns) << c.json;
    }
}

TEST_F(LightingApp, NoSunKeepsTheAmbientLight) {
    env::set("BKFR_NOSUN", "");
    map::MapInfo info;
    info.lights.push_back({"sun", 1, glm::vec3(1), 1.0f, glm::vec3(0, -1, 0), glm::vec3(0), 0, {}, 0});
    start(info);
    EXPECT_EQ(count<render::DirectionalLight>(), 0u);
    EXPECT_TRUE(app.world().resource<render::AmbientLight>());
    env::remove("BKFR_NOSUN");
    app.world().insert_resource(info);
    // The same map info now yields its sun, which shows that the switch, and not the light's data,
    // kept it away before.
    load_light_probes_once();
    EXPECT_EQ(count<render::DirectionalLight>(), 1u);
}

TEST_F(LightingApp, LightmapsReachTheNodeAndItsDirectMeshChildren) {
    auto white =
        engine::asset::Image::from_bytes(1, 1, 1, engine::asset::ImageFormat::Rgba8, true, {255, 255, 255, 255});
    std::filesystem::create_directories(data.path() / "maps/arena");
    ASSERT_TRUE(engine::asset::save_png(data.path() / "maps/arena/lm0.png", *white));
    StandardMaterial unlit;
    unlit.unlit = true;
    const auto shared = material(unlit);
    StandardMaterial additive = unlit;
    additive.alpha_mode = engine::asset::AlphaMode::Add;
    const auto glow = material(additive);
    start(map::MapInfo{});
    // The tree is node with children first and second, and grandchild below first. Three of the
    // four meshes use one unlit material, while second has an additive one.
    const Entity node = app.world().spawn(sc::Mesh3d{}, sc::MeshMaterial3d{shared});
    const Entity first = mesh(node, shared);
    const Entity second = mesh(node, glow);
    const Entity grandchild = mesh(first, shared);
    app.world().insert(node, sc::GltfExtras{R"({"lightmap":"lm0.png","lightmap_rect":[0.5,0.5,0,0]})"});
    // The image loads on a worker thread: give it time, with a generous bound.
    for (int i = 0; i < 1000 && !app.world().has<render::Lightmap>(second); ++i) {
        frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (Entity e : {node, first, second}) {
        ASSERT_TRUE(app.world().has<render::Lightmap>(e));
        EXPECT_EQ(app.world().get<render::Lightmap>(e)->uv_max, glm::vec2(0.5f));
    }
    EXPECT_FALSE(app.world().has<render::Lightmap>(grandchild));
    const auto lit = app.world().get<sc::MeshMaterial3d>(node)->material;
    // The lit material must be a new asset. Editing the shared one in place would keep its id and
    // would also change other meshes using it, such as the grandchild.
    EXPECT_NE(lit.id(), shared.id());
    // Meshes that started from the same material share one lit copy instead of getting one apiece.
    EXPECT_EQ(app.world().get<sc::MeshMaterial3d>(first)->material.id(), lit.id());
    // The additive child receives the lightmap component but keeps its own material.
    EXPECT_EQ(app.world().get<sc::MeshMaterial3d>(second)->material.id(), glow.id());
    EXPECT_FALSE(app.world().res<Assets<StandardMaterial>>().get(lit)->unlit);
}

TEST_F(LightingApp, MaterialFixes) {
    map::MapInfo info;
    info.lightmap_scale = 2.5f;
    start(info);
    const auto add = material({});
    const auto capital = material({});
    const auto sky = material({});
    StandardMaterial half;
    half.alpha_mode = engine::asset::AlphaMode::Blend;
    half.base_color = {1, 1, 1, 0.5f};
    // No mesh uses this material, so the alpha fix has to find it in the asset store, unlike the
    // blend and sky fixes, which start from a mesh's extras.
    const auto blended = material(half);
    mesh({}, add, R"({"blend":"add"})");
    // The blend value is matched by case: "Add" is not "add", so this material stays opaque.
    mesh({}, capital, R"({"blend":"Add"})");
    const std::string sky_extras = R"({"sky":{"mult":1,"scroll":[1,0],"fog":false}})";
    mesh({}, sky, sky_extras);
    // A second mesh with the same sky material must not add a second entry to SkyMaterials.
    mesh({}, sky, sky_extras);
    frames(2);
    const auto& store = app.world().res<Assets<StandardMaterial>>();
    EXPECT_EQ(store.get(add)->alpha_mode, engine::asset::AlphaMode::Add);
    EXPECT_TRUE(store.get(add)->unlit);
    EXPECT_EQ(store.get(capital)->alpha_mode, engine::asset::AlphaMode::Opaque);
    EXPECT_EQ(store.get(add)->lightmap_exposure, 2.5f);
    EXPECT_EQ(store.get(add)->reflectance, 0.0f);
    EXPECT_TRUE(store.get(sky)->unlit);
    EXPECT_FALSE(store.get(sky)->fog_enabled);
    ASSERT_TRUE(app.world().resource<SkyMaterials>());
    EXPECT_EQ(app.world().res<SkyMaterials>().entries.size(), 1u);
    // The expected alpha comes from the production function with default texture statistics, so
    // the test follows a change of the formula. The factor is optional and must hold a value for
    // this colour.
    const float expected = 0.5f * *blend_alpha_factor(TextureStats{}, {1, 1, 1, 0.5f});
    EXPECT_NEAR(store.get(blended)->base_color.a, expected, 1e-6f);
    // Further frames would multiply the alpha by another factor if the fix did not remember which
    // materials it had handled.
    frames(3);
    EXPECT_NEAR(store.get(blended)->base_color.a, expected, 1e-6f);  // adjusted once only
}

}  // namespace
}  // namespace brickfire::lighting
