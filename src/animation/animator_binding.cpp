// Matching an animator's bones to the library's track paths, once per change of the bones.

#include <unordered_map>

#include "src/animation/animator.hpp"

namespace brickfire::animator {

namespace {

// Gives each distinct bone of `rest` and `bones` one slot, then maps the library's path ids to
// those slots. The arrays `slots`, `rest` and `has_rest` grow together, so one slot number indexes
// all three.
void rebuild(BoneBinding& binding, const Animator& animator, const AnimLibrary& library) {
    binding.slots.clear();
    binding.rest.clear();
    binding.has_rest.clear();
    std::unordered_map<engine::ecs::Entity, uint32_t> slot_of_bone;
    const auto add_slot = [&](engine::ecs::Entity bone, const BonePose& rest, bool has_rest) {
        const auto [found, added] = slot_of_bone.try_emplace(bone, static_cast<uint32_t>(binding.slots.size()));
        if (added) {
            binding.slots.push_back(bone);
            binding.rest.push_back(rest);
            binding.has_rest.push_back(has_rest ? 1 : 0);
        }
        return found->second;
    };
    // Rest poses go in first because `add_slot` ignores a bone it already knows: in the other
    // order, a bone found in both maps would keep the default pose and a `has_rest` of 0.
    for (const auto& [bone, pose] : animator.rest) {
        add_slot(bone, pose, true);
    }
    for (const auto& [path, bone] : animator.bones) {
        add_slot(bone, BonePose{}, false);
    }
    const std::vector<std::string_view>& paths = library.track_paths();
    binding.slot_of_path.assign(paths.size(), no_bone_slot);
    for (size_t id = 0; id < paths.size(); ++id) {
        if (const engine::ecs::Entity* bone = animator.bones.find(paths[id])) {
            // `at` finds the bone because the loop over `animator.bones` above gave each of them a
            // slot.
            binding.slot_of_path[id] = slot_of_bone.at(*bone);
        }
    }
    const size_t slot_count = binding.slots.size();
    binding.pose.assign(slot_count, BonePose{});
    binding.in_pose.assign(slot_count, 0);
    binding.layer_sums.order.reserve(slot_count);
    binding.layer_sums.reset(slot_count);
    binding.library = &library;
    binding.bones_revision = animator.bones.revision();
    binding.rest_revision = animator.rest.revision();
}

}  // namespace

const BoneBinding& bind_bones(const Animator& animator, const AnimLibrary& library) {
    // The cache is updated through a const animator, so a call may rewrite what an earlier
    // returned reference shows.
    BoneBinding& binding = animator.binding;
    if (binding.library != &library || binding.bones_revision != animator.bones.revision() ||
        binding.rest_revision != animator.rest.revision()) {
        rebuild(binding, animator, library);
    }
    return binding;
}

void BoneSums::reset(size_t slot_count) {
    // With a new slot count the old entries of `order` may lie outside the arrays, so all flags
    // are cleared at once. Otherwise only the slots listed in `order` are cleared, which requires
    // that each flagged slot is listed there.
    if (touched.size() != slot_count) {
        sums.resize(slot_count);
        touched.assign(slot_count, 0);
        order.clear();
        return;
    }
    for (const uint32_t slot : order) {
        touched[slot] = 0;
    }
    order.clear();
}

std::optional<size_t> BoneBinding::slot_of(engine::ecs::Entity bone) const {
    for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot] == bone) {
            return slot;
        }
    }
    return std::nullopt;
}

}  // namespace brickfire::animator
