// The cost of extraction alone and of whole frames (wall time) for many drawn entities, of meshes
// rebuilt every frame, and the frame rate of a demo scene (100k triangles, 200 materials, 8 lights) at
// 1280x720 with post effects off and all on, headless on whatever device the loader finds.

#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>

#include <sys/resource.h>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw_components.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/post.hpp"
#include "engine/render/settings.hpp"
#include "engine/render/shapes.hpp"

namespace {

using namespace engine;
using namespace engine::render;

struct Scene {
    std::unique_ptr<app::App> app = std::make_unique<app::App>();

    Scene(glm::uvec2 size, size_t entities, size_t materials, size_t lights, asset::Mesh mesh, float spacing) {
        app->insert_resource(RenderSettings{.vsync = false, .validation = false, .headless_size = size});
        app->add_plugin("engine::render", render_plugin);
        auto& world = app->world();
        const auto shared_mesh = world.res_mut<asset::Assets<asset::Mesh>>().add(std::move(mesh));
        std::vector<asset::Handle<asset::StandardMaterial>> palette;
        for (size_t i = 0; i < materials; ++i) {
            asset::StandardMaterial material;
            material.base_color = {float(i % 7) / 7.0f, float(i % 5) / 5.0f, float(i % 3) / 3.0f, 1.0f};
            material.perceptual_roughness = 0.3f + float(i % 4) * 0.2f;
            palette.push_back(world.res_mut<asset::Assets<asset::StandardMaterial>>().add(material));
        }
        const auto side = static_cast<size_t>(std::ceil(std::sqrt(double(entities))));
        for (size_t i = 0; i < entities; ++i) {
            const glm::vec3 at{(float(i % side) - float(side) / 2) * spacing,
                               (float(i / side) - float(side) / 2) * spacing, -float(side) * spacing};
            const auto placed = math::Transform::from_translation(at);
            world.spawn(Mesh3d{shared_mesh}, MeshMaterial3d{palette[i % palette.size()]}, placed,
                        math::GlobalTransform::from(placed));
        }
        for (size_t i = 0; i < lights; ++i) {
            const auto placed = math::Transform::from_translation({float(i) * 3.0f - 10.0f, 5.0f, -10.0f});
            world.spawn(PointLight{}, placed, math::GlobalTransform::from(placed));
        }
        const auto eye = math::Transform::from_translation({0, 0, 5});
        world.spawn(Camera{}, PerspectiveProjection{.fov_y = 1.2f}, eye, math::GlobalTransform::from(eye));
        app->update_with_delta(0.0);
    }
};

// Extraction alone: cameras, 5,000 drawn entities, lights, culling, ViewVisibility.
void BM_Extract5000(benchmark::State& state) {
    Scene scene({64, 64}, 5000, 200, 8, cuboid({0.5f, 0.5f, 0.5f}), 1.0f);
    ExtractedFrame frame;
    for (auto _ : state) {
        extract_frame(scene.app->world(), {64, 64}, frame);
        benchmark::DoNotOptimize(frame.draws.data());
    }
    state.counters["drawn"] = double(frame.views.at(0).opaque.size());
}
BENCHMARK(BM_Extract5000)->Unit(benchmark::kMillisecond);

// A whole frame of 5,000 entities on a tiny target, so the frame is mostly extraction, command
// recording and submission. Timed by the wall clock, as a player waits for it: the device works on
// its own threads.
void BM_Frame5000(benchmark::State& state) {
    Scene scene({64, 64}, 5000, 200, 8, cuboid({0.5f, 0.5f, 0.5f}), 1.0f);
    for (auto _ : state) {
        scene.app->update_with_delta(1.0 / 60.0);
    }
}
BENCHMARK(BM_Frame5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 300 of the 5,000 entities' materials edited every frame (colour animation): the cost of
// noticing and rewriting them on top of the frame.
void BM_Frame5000With300MaterialEdits(benchmark::State& state) {
    Scene scene({64, 64}, 5000, 300, 8, cuboid({0.5f, 0.5f, 0.5f}), 1.0f);
    auto& materials = scene.app->world().res_mut<asset::Assets<asset::StandardMaterial>>();
    std::vector<asset::AssetId> ids;
    for (const auto& [id, material] : materials.values()) {
        ids.push_back(id);
    }
    float phase = 0.0f;
    for (auto _ : state) {
        phase += 0.01f;
        for (asset::AssetId id : ids) {
            materials.get_mut(id)->base_color.r = 0.5f + 0.5f * std::sin(phase + float(id));
        }
        scene.app->update_with_delta(1.0 / 60.0);
    }
}
BENCHMARK(BM_Frame5000With300MaterialEdits)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two particle-batch-sized meshes (2,000 quads, 8,000 vertices each) rebuilt every frame, on top
// of a small scene: what re-sending changed meshes to the GPU costs a frame.
void BM_FrameTwoChangingMeshes8000(benchmark::State& state) {
    Scene scene({64, 64}, 100, 10, 1, cuboid({0.5f, 0.5f, 0.5f}), 1.0f);
    auto& world = scene.app->world();
    auto& meshes = world.res_mut<asset::Assets<asset::Mesh>>();
    std::vector<asset::AssetId> ids;
    for (int i = 0; i < 2; ++i) {
        asset::Mesh quads;
        std::vector<uint32_t> indices;
        for (uint32_t q = 0; q < 2000; ++q) {
            const glm::vec3 at{float(q % 50) * 0.1f - 2.5f, float(q / 50) * 0.1f - 2.0f, -4.0f - float(i)};
            for (glm::vec3 corner :
                 {glm::vec3(0, 0, 0), glm::vec3(0.05f, 0, 0), glm::vec3(0.05f, 0.05f, 0), glm::vec3(0, 0.05f, 0)}) {
                quads.positions.push_back(at + corner);
                quads.uv0.emplace_back(corner.x * 20.0f, corner.y * 20.0f);
                quads.colors.emplace_back(1.0f, 0.5f, 0.2f, 0.5f);
            }
            for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) {
                indices.push_back(q * 4 + corner);
            }
        }
        quads.indices = std::move(indices);
        const auto handle = meshes.add(std::move(quads));
        ids.push_back(handle.id());
        world.spawn(Mesh3d{handle}, MeshMaterial3d{world.res_mut<asset::Assets<asset::StandardMaterial>>().add({})},
                    math::Transform{}, math::GlobalTransform{});
    }
    for (int frame = 0; frame < 3; ++frame) {
        scene.app->update_with_delta(1.0 / 60.0);  // pipelines and first uploads out of the timing
    }
    float step = 0.01f;
    for (auto _ : state) {
        step = -step;  // the quads jiggle in place
        for (asset::AssetId id : ids) {
            for (glm::vec3& position : meshes.get_mut(id)->positions) {
                position.y += step;
            }
        }
        scene.app->update_with_delta(1.0 / 60.0);
    }
}
BENCHMARK(BM_FrameTwoChangingMeshes8000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo scene: 100 spheres of 1,008 triangles and 100 boxes (about 100k triangles), 200
// materials, 8 point lights, 1280x720.
std::unique_ptr<Scene> demo_scene() {
    auto scene = std::make_unique<Scene>(glm::uvec2{1280, 720}, 100, 200, 8, uv_sphere(0.4f, 28, 18), 1.0f);
    auto& world = scene->app->world();
    const auto box = world.res_mut<asset::Assets<asset::Mesh>>().add(cuboid({0.3f, 0.3f, 0.3f}));
    for (int i = 0; i < 100; ++i) {
        const auto placed = math::Transform::from_translation({float(i % 10) - 5.0f, float(i / 10) - 5.0f, -6.0f});
        asset::StandardMaterial material;
        material.base_color = {0.8f, float(i) / 100.0f, 0.2f, 1.0f};
        world.spawn(Mesh3d{box}, MeshMaterial3d{world.res_mut<asset::Assets<asset::StandardMaterial>>().add(material)},
                    placed, math::GlobalTransform::from(placed));
    }
    return scene;
}

// CPU time of the whole process (every thread: a CPU device rasterises on its own threads).
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Frames of `scene` for as long as the benchmark runs, after a few untimed ones (the driver
// compiles shaders on first use). With `drifting`, the camera moves a little each frame so motion
// blur and the temporal history have real work. Real time per frame gives the frame rate;
// "cpu_ms" is the whole process's CPU time per frame, steadier than real time on a shared machine.
void run_frames(benchmark::State& state, Scene& scene, std::optional<ecs::Entity> drifting = std::nullopt) {
    auto& world = scene.app->world();
    float x = 0.0f;
    auto frame = [&] {
        if (drifting) {
            x += 0.01f;
            *world.get_mut<math::GlobalTransform>(*drifting) =
                math::GlobalTransform::from(math::Transform::from_translation({x, 0, 5}));
        }
        scene.app->update_with_delta(1.0 / 60.0);
    };
    for (int i = 0; i < 4; ++i) {
        frame();
    }
    const double cpu_start = process_cpu_seconds();
    for (auto _ : state) {
        frame();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms"] =
        (process_cpu_seconds() - cpu_start) * 1e3 / double(std::max<int64_t>(state.iterations(), 1));
}

ecs::Entity demo_camera(Scene& scene) { return std::get<0>(*scene.app->world().query<Camera>().single()); }

void BM_DemoScene720p(benchmark::State& state) {
    auto scene = demo_scene();
    run_frames(state, *scene);
}
BENCHMARK(BM_DemoScene720p)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo scene drawn into the floating-point picture with no effect on: the picture and the one
// resolve pass alone, the floor every post effect adds to.
void BM_DemoScene720pHdr(benchmark::State& state) {
    auto scene = demo_scene();
    scene->app->world().insert(demo_camera(*scene), Hdr{});
    run_frames(state, *scene);
}
BENCHMARK(BM_DemoScene720pHdr)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo scene with one post effect (the benchmark's argument) on top of the floating-point
// picture: what each effect adds to the frame.
void BM_DemoScene720pOneEffect(benchmark::State& state) {
    auto scene = demo_scene();
    auto& world = scene->app->world();
    const ecs::Entity camera = demo_camera(*scene);
    world.insert(camera, Hdr{});
    switch (state.range(0)) {
        case 0:
            world.insert(camera, ScreenSpaceAmbientOcclusion{ScreenSpaceAmbientOcclusion::Quality::Medium, 0.25f});
            state.SetLabel("ambient occlusion");
            break;
        case 1:
            world.insert(camera, MotionBlur{0.75f, 10});
            state.SetLabel("motion blur");
            break;
        case 2:
            world.insert(camera, TemporalAntiAliasing{});
            state.SetLabel("temporal anti-aliasing");
            break;
        case 3:
            world.insert(camera, Bloom{});
            state.SetLabel("bloom");
            break;
        case 4:
            world.insert(camera, LensDistortion{.intensity = 0.1f});
            state.SetLabel("lens distortion");
            break;
        case 5:
            world.insert(camera, ChromaticAberration{});
            state.SetLabel("chromatic aberration");
            break;
        case 6:
            world.insert(camera, ColorGrading{});
            state.SetLabel("colour grading");
            break;
        case 7:
            world.insert(camera, Smaa{});
            state.SetLabel("SMAA");
            break;
        default:
            world.insert(camera, Fxaa{});
            state.SetLabel("FXAA");
            break;
    }
    run_frames(state, *scene, camera);
}
BENCHMARK(BM_DemoScene720pOneEffect)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo scene with every post effect the game turns on with all its graphics options (medium
// ambient occlusion, ten-tap motion blur, bloom, eight-sample chromatic aberration, lens
// distortion, colour grading, SMAA at high): the floating-point picture and the whole chain.
void add_all_post_effects(ecs::World& world, ecs::Entity camera) {
    world.insert(camera, Hdr{});
    world.insert(camera, ScreenSpaceAmbientOcclusion{ScreenSpaceAmbientOcclusion::Quality::Medium, 0.25f});
    world.insert(camera, MotionBlur{0.75f, 10});
    world.insert(camera, Bloom{});
    world.insert(camera, LensDistortion{.intensity = 0.1f});
    world.insert(camera, ChromaticAberration{});
    world.insert(camera, ColorGrading{});
    world.insert(camera, Smaa{});
}

void BM_DemoScene720pAllPostEffects(benchmark::State& state) {
    auto scene = demo_scene();
    add_all_post_effects(scene->app->world(), demo_camera(*scene));
    run_frames(state, *scene, demo_camera(*scene));
}
BENCHMARK(BM_DemoScene720pAllPostEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same chain over an empty view: what the effects cost by themselves, without waiting for a
// scene to be drawn first.
void BM_Empty720pAllPostEffects(benchmark::State& state) {
    Scene scene({1280, 720}, 0, 1, 0, cuboid({0.3f, 0.3f, 0.3f}), 1.0f);
    add_all_post_effects(scene.app->world(), demo_camera(scene));
    run_frames(state, scene, demo_camera(scene));
}
BENCHMARK(BM_Empty720pAllPostEffects)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
