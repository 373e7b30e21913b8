/*
 * Turns the path strings of a clip into slots in a player's entity list, so that posing does not
 * look up names each frame. bind_clip maps the named entities below the root by path, resolves
 * each target against that map and stores the result per clip. Clips that animate the same entity
 * get the same slot, which is what lets their samples blend.
 */
#include "engine/anim/bind.hpp"

#include <string>
#include <unordered_map>

#include "engine/ecs/hierarchy.hpp"

namespace engine::anim {
namespace {

// Every named entity below `root` by its path; unnamed entities end their branch.
std::unordered_map<std::string, ecs::Entity> paths_below(const ecs::World& world, ecs::Entity root) {
    std::unordered_map<std::string, ecs::Entity> paths;
    std::vector<std::pair<ecs::Entity, std::string>> stack{{root, std::string()}};
    while (!stack.empty()) {
        auto [entity, prefix] = std::move(stack.back());
        stack.pop_back();
        for (ecs::Entity child : world.children(entity)) {
            const ecs::Name* name = world.get<ecs::Name>(child);
            if (name == nullptr) {
                continue;
            }
            std::string path = prefix.empty() ? name->value : prefix + "/" + name->value;
            // Among siblings of the same name the first one visited wins, and the branch of the
            // other is not walked.
            if (paths.try_emplace(path, child).second) {
                stack.emplace_back(child, std::move(path));
            }
        }
    }
    return paths;
}

// Paths below the root are tried first, then the root's own name as a prefix. With a root named
// "Fox", "Fox/Hip" is looked up as "Hip", "Fox" is the root itself, and "Foxtail" is refused
// because "tail" does not start with a slash.
std::optional<ecs::Entity> resolve(const std::unordered_map<std::string, ecs::Entity>& paths,
                                   const ecs::Name* root_name, ecs::Entity root, const std::string& path) {
    if (const auto it = paths.find(path); it != paths.end()) {
        return it->second;
    }
    if (root_name == nullptr || root_name->value.empty() || !path.starts_with(root_name->value)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(path).substr(root_name->value.size());
    if (rest.empty()) {
        return root;
    }
    if (rest.front() != '/') {
        return std::nullopt;
    }
    const auto it = paths.find(std::string(rest.substr(1)));
    return it == paths.end() ? std::nullopt : std::optional(it->second);
}

int32_t slot_of(AnimationPlayer::Targets& targets, ecs::Entity entity) {
    for (size_t slot = 0; slot < targets.entities.size(); ++slot) {
        if (targets.entities[slot] == entity) {
            return static_cast<int32_t>(slot);
        }
    }
    // Only ever appended to, so slots already stored by other clips stay valid.
    targets.entities.push_back(entity);
    return static_cast<int32_t>(targets.entities.size() - 1);
}

}  // namespace

ClipBinding& bind_clip(const ecs::World& world, ecs::Entity root, AnimationPlayer::Targets& targets,
                       asset::AssetId clip_id, const AnimationClip& clip) {
    ClipBinding& binding = targets.clips[clip_id];
    // One match is enough to keep a binding; targets not found then stay at -1 until it is made
    // anew. A changed target count also forces a new binding, because slots and segments are
    // indexed like clip.targets.
    if (binding.found_any && binding.slots.size() == clip.targets.size()) {
        return binding;
    }
    const auto paths = paths_below(world, root);
    const ecs::Name* root_name = world.get<ecs::Name>(root);
    binding = ClipBinding{};
    for (const TargetCurves& target : clip.targets) {
        const std::optional<ecs::Entity> entity = resolve(paths, root_name, root, target.path);
        binding.slots.push_back(entity ? slot_of(targets, *entity) : -1);
        binding.segments.push_back({0, 0, 0});
        binding.found_any = binding.found_any || entity.has_value();
    }
    return binding;
}

void drop_stale_bindings(const ecs::World& world, AnimationPlayer::Targets& targets) {
    for (ecs::Entity entity : targets.entities) {
        if (!world.alive(entity)) {
            // Slots are positions in the list, so removing one entity would shift the others:
            // everything is cleared and bound again on demand. The return is needed, as the list
            // being looped over has just been replaced.
            targets = AnimationPlayer::Targets{};
            return;
        }
    }
}

}  // namespace engine::anim
