// Posing cost of the animation players: 100 players, each with its own 60-bone skeleton and
// clips animating translation, rotation and scale of every bone. One iteration is one app frame
// with the asset and animation plugins (no transform propagation, so the figure is posing only).

#include <string>

#include <benchmark/benchmark.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animate.hpp"
#include "engine/anim/graph.hpp"
#include "engine/anim/player.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/math/transform.hpp"

namespace {

using namespace engine;

constexpr int kPlayers = 100;
constexpr int kBones = 60;
constexpr int kKeys = 30;  // per curve, over one second

// A bone's path in a skeleton of chains of six bones under one root ("b0/b1/.../bN").
std::string bone_path(int bone) {
    std::string path = "b0";
    for (int b = (bone / 6) * 6 + 1; bone > 0 && b <= bone; ++b) {
        path += "/b" + std::to_string(b);
    }
    return path;
}

anim::AnimationClip skeleton_clip(float phase) {
    anim::AnimationClip clip;
    clip.duration = 1.0f;
    for (int bone = 0; bone < kBones; ++bone) {
        anim::TargetCurves target{bone_path(bone), anim::Curve<glm::vec3>{}, anim::Curve<glm::quat>{},
                                  anim::Curve<glm::vec3>{}};
        for (int key = 0; key < kKeys; ++key) {
            const float t = float(key) / float(kKeys - 1);
            const float angle = phase + t * 6.28f + float(bone) * 0.1f;
            target.translation->times.push_back(t);
            target.translation->values.emplace_back(std::sin(angle), 0.1f * bone, std::cos(angle));
            target.rotation->times.push_back(t);
            target.rotation->values.push_back(glm::angleAxis(angle, glm::vec3(0.0f, 1.0f, 0.0f)));
            target.scale->times.push_back(t);
            target.scale->values.emplace_back(1.0f + 0.1f * std::sin(angle));
        }
        clip.targets.push_back(std::move(target));
    }
    return clip;
}

// Spawns one player with its skeleton (chains of six under the root bone).
void spawn_skeleton(ecs::World& world, const anim::AnimationGraphHandle& graph, bool crossfade) {
    const ecs::Entity player = world.spawn(anim::AnimationPlayer{}, graph, math::Transform{});
    ecs::Entity chain_parent = world.spawn(ecs::Name{"b0"}, math::Transform{});
    world.add_child(player, chain_parent);
    const ecs::Entity root_bone = chain_parent;
    for (int bone = 1; bone < kBones; ++bone) {
        if (bone % 6 == 1) {
            chain_parent = root_bone;
        }
        const ecs::Entity entity = world.spawn(ecs::Name{"b" + std::to_string(bone)}, math::Transform{});
        world.add_child(chain_parent, entity);
        chain_parent = entity;
    }
    auto& animation = *world.get_mut<anim::AnimationPlayer>(player);
    anim::AnimationTransitions transitions;
    transitions.play(animation, 1, 0.0f).repeat();
    if (crossfade) {
        // A crossfade that never ends within the run: both clips are sampled every frame.
        transitions.play(animation, 2, 1e6f).repeat();
    }
    world.insert(player, std::move(transitions));
}

void BM_AnimatePlayers(benchmark::State& state) {
    app::App app;
    app.add_plugin("engine::asset", asset::asset_plugin({.root = ".", .worker_count = 1}));
    app.add_plugin("engine::anim", anim::anim_plugin);
    ecs::World& world = app.world();
    auto& clips = world.res_mut<asset::Assets<anim::AnimationClip>>();
    auto [graph, nodes] =
        anim::AnimationGraph::from_clips({clips.add(skeleton_clip(0.0f)), clips.add(skeleton_clip(1.0f))});
    const anim::AnimationGraphHandle handle{world.res_mut<asset::Assets<anim::AnimationGraph>>().add(std::move(graph))};
    for (int i = 0; i < kPlayers; ++i) {
        spawn_skeleton(world, handle, state.range(0) != 0);
    }
    app.update_with_delta(1.0 / 60.0);  // binds the targets
    for (auto _ : state) {
        app.update_with_delta(1.0 / 60.0);
    }
    state.counters["bones"] = double(kPlayers * kBones);
}
BENCHMARK(BM_AnimatePlayers)->Arg(0)->Arg(1)->ArgName("crossfade")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
