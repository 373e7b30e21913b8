#include "src/animation/animator_library.hpp"

#include <utility>

namespace brickfire::animator {

AnimLibrary::AnimLibrary(ControllerDef controller_def, ClipLibrary clip_library)
    : controller(std::move(controller_def)), clips(std::move(clip_library)) {
    std::unordered_map<std::string_view, uint32_t> path_ids;
    indexed_.reserve(clips.size());
    for (const auto& [name, clip] : clips) {
        IndexedClip& entry = indexed_[name];
        entry.clip = &clip;
        entry.path_ids.reserve(clip.tracks.size());
        for (const Track& track : clip.tracks) {
            const auto [found, added] = path_ids.try_emplace(track.path, static_cast<uint32_t>(track_paths_.size()));
            if (added) {
                track_paths_.push_back(track.path);
            }
            entry.path_ids.push_back(found->second);
        }
    }
}

const IndexedClip* AnimLibrary::find_clip(std::string_view name) const {
    const auto found = indexed_.find(name);
    return found == indexed_.end() ? nullptr : &found->second;
}

}  // namespace brickfire::animator
