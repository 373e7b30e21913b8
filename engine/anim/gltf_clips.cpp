/*
 * Converts the animations of a loaded glTF document into AnimationClips whose targets are named by
 * node path. clip_from_gltf does the conversion at once from a document in memory. load_gltf_clip
 * instead hands out a reserved handle and queues a request in PendingGltfClips; build_gltf_clips
 * later stores the finished clip under that reserved id. Until then the handle is valid but this
 * path has put no clip behind it.
 */
#include "engine/anim/gltf_clips.hpp"

#include <cmath>
#include <variant>

#include "engine/asset/asset_server.hpp"
#include "engine/base/log.hpp"

namespace engine::anim {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("engine::anim"); }

Interpolation interpolation_of(scene::GltfInterpolation interpolation) {
    switch (interpolation) {
        case scene::GltfInterpolation::Step: return Interpolation::Step;
        case scene::GltfInterpolation::CubicSpline: return Interpolation::CubicSpline;
        case scene::GltfInterpolation::Linear: break;
    }
    return Interpolation::Linear;
}

// Equal neighbours pass: 0, 0.5, 0.5, 1 is accepted, while 0, 1, 0.5 is not. The sampler finds its
// segment by binary search, which relies on this order, and NaN or infinite times would break it
// as well.
bool finite_ascending(const std::vector<float>& times) {
    for (size_t i = 0; i < times.size(); ++i) {
        if (!std::isfinite(times[i]) || (i > 0 && times[i] < times[i - 1])) {
            return false;
        }
    }
    return true;
}

template <typename T>
std::optional<Curve<T>> curve_of(const scene::GltfChannel& channel) {
    // Gives none when the channel stores another value type than its property needs.
    const auto* values = std::get_if<std::vector<T>>(&channel.values);
    if (values == nullptr) {
        return std::nullopt;
    }
    return Curve<T>{interpolation_of(channel.interpolation), channel.times, *values};
}

// Adds `channel` to the target of its node; false when the channel cannot be played.
bool add_channel(const scene::GltfChannel& channel, TargetCurves& target) {
    if (!finite_ascending(channel.times)) {
        return false;
    }
    switch (channel.property) {
        case scene::GltfProperty::Translation:
            // Assigned, not merged: a later channel for the same node and property replaces the
            // earlier curve.
            target.translation = curve_of<glm::vec3>(channel);
            return target.translation.has_value();
        case scene::GltfProperty::Rotation:
            target.rotation = curve_of<glm::quat>(channel);
            return target.rotation.has_value();
        case scene::GltfProperty::Scale: target.scale = curve_of<glm::vec3>(channel); return target.scale.has_value();
        // Morph weights have no curve in TargetCurves; the caller leaves them out without a
        // warning.
        case scene::GltfProperty::Weights: break;
    }
    return false;
}

}  // namespace

// Joins names from the topmost ancestor down, so "Hips" under "Armature" becomes "Armature/Hips".
// The result is indexed like gltf.nodes. Parents are derived from the child lists; a node listed
// by two parents keeps the later one, and child indices out of range are ignored.
std::vector<std::string> gltf_node_paths(const scene::Gltf& gltf) {
    const size_t count = gltf.nodes.size();
    std::vector<std::optional<size_t>> parent(count);
    for (size_t node = 0; node < count; ++node) {
        for (size_t child : gltf.nodes[node].children) {
            if (child < count) {
                parent[child] = node;
            }
        }
    }
    std::vector<std::string> paths(count);
    for (size_t node = 0; node < count; ++node) {
        std::string path = gltf.nodes[node].name;
        // At most `count` steps up, whatever the file's links look like.
        std::optional<size_t> up = parent[node];
        // The step limit ends the walk when the links form a cycle, where following parents would
        // never stop.
        for (size_t steps = 0; up && steps < count; ++steps, up = parent[*up]) {
            path = gltf.nodes[*up].name + "/" + path;
        }
        paths[node] = std::move(path);
    }
    return paths;
}

std::optional<AnimationClip> clip_from_gltf(const scene::Gltf& gltf, size_t index) {
    if (index >= gltf.animations.size()) {
        return std::nullopt;
    }
    const scene::GltfAnimation& animation = gltf.animations[index];
    const std::vector<std::string> paths = gltf_node_paths(gltf);
    AnimationClip clip;
    // Maps a node to its place in clip.targets, so channels for nodes 4, 2, 4 fill targets 0, 1
    // and 0. Indices are kept instead of pointers because the vector moves its elements as it
    // grows.
    std::vector<std::optional<size_t>> target_of_node(gltf.nodes.size());
    for (const scene::GltfChannel& channel : animation.channels) {
        if (channel.node >= gltf.nodes.size()) {
            continue;
        }
        auto& slot = target_of_node[channel.node];
        if (!slot) {
            slot = clip.targets.size();
            clip.targets.push_back(TargetCurves{paths[channel.node], {}, {}, {}});
        }
        if (!add_channel(channel, clip.targets[*slot])) {
            if (channel.property != scene::GltfProperty::Weights) {
                logger()->warn("animation '{}': a channel of node '{}' has keys out of order; it is left out",
                               animation.name, paths[channel.node]);
            }
            continue;
        }
        if (!channel.times.empty()) {
            // The last key is the latest, since add_channel has checked the order. Curves ending
            // at 1.2 and 2 seconds give a duration of 2.
            clip.duration = std::max(clip.duration, channel.times.back());
        }
    }
    return clip;
}

asset::Handle<AnimationClip> load_gltf_clip(ecs::World& world, std::string_view path, size_t index) {
    auto clip = asset::Handle<AnimationClip>::reserve(world.res_mut<asset::Assets<AnimationClip>>().allocator());
    auto gltf = world.res_mut<asset::AssetServer>().load<scene::Gltf>(path);
    // The request carries the clip's id and a watch on its handle, not the handle itself;
    // otherwise the queue would keep the clip wanted and build_gltf_clips could not tell that the
    // caller had let go.
    world.init_resource<PendingGltfClips>().requests.push_back(
        {std::move(gltf), index, clip.id(), clip.watch(), std::string(path)});
    return clip;
}

void build_gltf_clips(app::Sys& sys) {
    auto* pending = sys.resource_mut<PendingGltfClips>();
    const auto* documents = sys.resource<asset::Assets<scene::Gltf>>();
    const auto* server = sys.resource<asset::AssetServer>();
    auto* clips = sys.resource_mut<asset::Assets<AnimationClip>>();
    if (pending == nullptr || pending->requests.empty() || clips == nullptr || server == nullptr) {
        return;
    }
    // Returning true removes a request; those whose document is still loading stay for the next
    // run.
    std::erase_if(pending->requests, [&](const PendingGltfClips::Request& request) {
        // Tested first, so a clip nobody holds any more is not built.
        if (request.wanted.expired()) {
            return true;
        }
        if (const scene::Gltf* gltf = documents != nullptr ? documents->get(request.gltf) : nullptr) {
            if (std::optional<AnimationClip> clip = clip_from_gltf(*gltf, request.index)) {
                clips->insert(request.clip, std::move(*clip));
            } else {
                logger()->warn("'{}' has no animation {}", request.path, request.index);
            }
            // Done either way: a loaded document without that animation will not gain one by
            // waiting, so the warning comes once per request.
            return true;
        }
        // A failed load ends the request too, and the reserved handle gets no clip from it.
        return server->load_state(request.gltf) == asset::LoadState::Failed;
    });
}

}  // namespace engine::anim
