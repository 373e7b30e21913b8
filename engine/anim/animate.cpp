/*
 * Plays the clips of each AnimationPlayer and writes their weighted blend into the transforms of
 * the entities they animate. For a player whose graph is loaded, animate_targets advances its
 * crossfades, drops bindings to dead entities, sums the samples of its entries into one Pose per
 * target slot, then divides those sums and writes them. A slot is an index into the player's
 * targets().entities, and the pose list runs parallel to it, so stale bindings must go before the
 * poses are sized. The pose list is scratch space shared by all players and is reset for each. The
 * plugin function registers the clip and graph assets, the "Animation" label and the two systems.
 */
#include "engine/anim/animate.hpp"

#include <glm/geometric.hpp>

#include "engine/anim/bind.hpp"
#include "engine/anim/gltf_clips.hpp"
#include "engine/anim/graph.hpp"
#include "engine/anim/player.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/fatal.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"

namespace engine::anim {
namespace {

using ecs::Mut;
using ecs::Opt;
using ecs::Without;

// Weighted sums of one target's sampled properties.
struct Pose {
    glm::vec3 translation{0.0f};
    float translation_weight = 0.0f;
    // All zeros, not the identity: this is the start of a sum. Its dot product with the first
    // sample is 0, so that sample is never flipped and sets the side for the rest.
    glm::quat rotation{0.0f, 0.0f, 0.0f, 0.0f};
    float rotation_weight = 0.0f;
    glm::vec3 scale{0.0f};
    float scale_weight = 0.0f;
};

// Scratch space kept between frames, so posing allocates nothing once warmed up.
struct Scratch {
    std::vector<Pose> poses;
};

// Each property sums its own weight, so a clip without a rotation curve does not dilute the
// rotation of the others. With x = 2 at weight 0.75 and x = 6 at 0.25, the sum is 3 and the weight
// 1. `segments` holds one search hint per property, since their keys differ.
void add_sample(Pose& pose, const TargetCurves& curves, float time, float weight, std::array<uint32_t, 3>& segments) {
    if (curves.translation) {
        if (auto value = sample(*curves.translation, time, &segments[0])) {
            pose.translation += *value * weight;
            pose.translation_weight += weight;
        }
    }
    if (curves.rotation) {
        if (auto value = sample(*curves.rotation, time, &segments[1])) {
            // Quaternions q and -q are the same turn: keep every sample on the first one's side.
            const glm::quat aligned = glm::dot(pose.rotation, *value) < 0.0f ? -*value : *value;
            pose.rotation += aligned * weight;
            pose.rotation_weight += weight;
        }
    }
    if (curves.scale) {
        if (auto value = sample(*curves.scale, time, &segments[2])) {
            pose.scale += *value * weight;
            pose.scale_weight += weight;
        }
    }
}

void write_pose(ecs::World& world, ecs::Entity target, const Pose& pose) {
    // The query in animate_targets filters only the player's own entity; this check exempts single
    // targets below it.
    if (world.has<AnimatedExternally>(target)) {
        return;
    }
    math::Transform* transform = world.get_mut<math::Transform>(target);
    if (transform == nullptr) {
        return;
    }
    // Dividing by the summed weight means the weights need not add up to one: x = 2 and x = 4,
    // both at weight 1, give 3. A weight of zero means nothing was sampled, and the old value
    // stays.
    if (pose.translation_weight > 0.0f) {
        transform->translation = pose.translation / pose.translation_weight;
    }
    const float length = glm::length(pose.rotation);
    // A sum of differing unit quaternions is shorter than its weight, so it is divided by its
    // length instead. Samples can also cancel to length zero, and then the old rotation is kept.
    if (pose.rotation_weight > 0.0f && length > 0.0f) {
        transform->rotation = pose.rotation / length;
    }
    if (pose.scale_weight > 0.0f) {
        transform->scale = pose.scale / pose.scale_weight;
    }
}

// Advances every entry of `player` and adds its clips' samples to `poses` (by target slot).
void sample_player(const ecs::World& world, ecs::Entity root, AnimationPlayer& player, const AnimationGraph& graph,
                   const asset::Assets<AnimationClip>& clips, float delta, std::vector<Pose>& poses) {
    for (auto& [node_index, entry] : player.playing_mut()) {
        const AnimationGraphNode* node = graph.node(node_index);
        const AnimationClip* clip = node != nullptr && node->clip ? clips.get(*node->clip) : nullptr;
        // Skipped before advance(), so an entry does not move on in time while its clip is not
        // loaded.
        if (clip == nullptr) {
            continue;
        }
        entry.advance(delta, clip->duration);
        const float weight = entry.weight() * graph.chain_weight(node_index);
        // Negated so that a NaN weight is skipped too. The entry has already advanced, so a silent
        // clip keeps its place in time.
        if (!(weight > 0.0f)) {
            continue;
        }
        ClipBinding& binding = bind_clip(world, root, player.targets(), node->clip->id(), *clip);
        // Binding may have appended entities. Growing the list adds empty poses at the end and
        // keeps the sums of earlier entries.
        poses.resize(player.targets().entities.size());
        for (size_t i = 0; i < clip->targets.size(); ++i) {
            // A negative slot marks a target whose path matched no entity.
            if (binding.slots[i] >= 0) {
                add_sample(poses[static_cast<size_t>(binding.slots[i])], clip->targets[i], entry.seek_time(), weight,
                           binding.segments[i]);
            }
        }
    }
}

}  // namespace

void animate_targets(app::Sys& sys) {
    const auto* graphs = sys.resource<asset::Assets<AnimationGraph>>();
    const auto* clips = sys.resource<asset::Assets<AnimationClip>>();
    const auto* clock = sys.resource<app::VirtualTime>();
    if (graphs == nullptr || clips == nullptr) {
        return;
    }
    // Without a clock the players stand still in time but are still posed.
    const float delta = clock != nullptr ? clock->delta_secs() : 0.0f;
    ecs::World& world = sys.world();
    std::vector<Pose>& poses = sys.local<Scratch>().poses;
    for (auto [entity, player, graph_handle, transitions] :
         sys.query<Mut<AnimationPlayer>, AnimationGraphHandle, Opt<Mut<AnimationTransitions>>,
                   Without<AnimatedExternally>>()) {
        const AnimationGraph* graph = graphs->get(graph_handle.graph);
        if (graph == nullptr) {
            continue;
        }
        if (transitions != nullptr) {
            transitions->advance(player, delta);
        }
        drop_stale_bindings(world, player.targets());
        // Clears the previous player's sums while reusing the memory. Entities bound during
        // sampling are added by the resize in sample_player.
        poses.assign(player.targets().entities.size(), Pose{});
        sample_player(world, entity, player, *graph, *clips, delta, poses);
        for (size_t slot = 0; slot < poses.size(); ++slot) {
            write_pose(world, player.targets().entities[slot], poses[slot]);
        }
    }
}

void anim_plugin(app::App& app) {
    if (!app.world().has_resource<asset::AssetServer>()) {
        fatal("the animation plugin needs the asset plugin added before it");
    }
    asset::register_asset<AnimationClip>(app);
    asset::register_asset<AnimationGraph>(app);
    // "file.gltf#Animation2" loads like any other labelled part of the file.
    app.world().res_mut<asset::AssetServer>().register_label<scene::Gltf, AnimationClip>(
        "Animation",
        [](const scene::Gltf& gltf, const asset::Handle<scene::Gltf>&, size_t index) -> Result<AnimationClip> {
            std::optional<AnimationClip> clip = clip_from_gltf(gltf, index);
            if (!clip) {
                return Error{fmt::format("no animation {}", index)};
            }
            return std::move(*clip);
        });
    app.add_systems<app::PreUpdate>(BKFR_SYSTEM(build_gltf_clips));
    app.add_systems<app::PostUpdate>(
        BKFR_SYSTEM(animate_targets).in_set(AnimationSystems{}).before(math::TransformSystems{}));
}

}  // namespace engine::anim
