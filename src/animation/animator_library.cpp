/*
 * Prepares a controller and its clips for playback. The constructor numbers the track paths across
 * the clips, works out key arcs and frame 0 values track by track, then finds the sample pairs of
 * two-dimensional blend nodes. The lookups afterwards hand out pointers into these tables. The
 * tables in turn hold views and pointers into the library's own `clips` and `controller`, so those
 * two must stay in place and unchanged.
 */
#include "src/animation/animator_library.hpp"

#include <utility>

namespace brickfire::animator {

namespace {

IndexedTrack index_track(const Track& track, uint32_t path_id) {
    IndexedTrack indexed;
    indexed.path_id = path_id;
    const std::vector<glm::quat>& keys = track.rotation;
    indexed.arcs.reserve(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        // The last key is paired with itself, so arcs and keys share indices: 3 keys give the arcs
        // 0-1, 1-2 and 2-2.
        indexed.arcs.push_back(key_arc(keys[k], keys[key_after(k, keys.size())]));
    }
    if (!keys.empty()) {
        // Goes through the same blend as a sample at frame 0, so the two values match exactly when
        // an additive layer compares them.
        indexed.first_rotation = blend_keys(keys[0], keys[key_after(0, keys.size())], indexed.arcs[0], 0.0f);
    }
    if (const auto& moves = track.translation; !moves.empty()) {
        indexed.first_translation = vlerp(moves[0], moves[key_after(0, moves.size())], 0.0f);
    }
    return indexed;
}

}  // namespace

AnimLibrary::AnimLibrary(ControllerDef controller_def, ClipLibrary clip_library)
    : controller(std::move(controller_def)), clips(std::move(clip_library)) {
    std::unordered_map<std::string_view, uint32_t> path_ids;
    indexed_.reserve(clips.size());
    for (const auto& [name, clip] : clips) {
        IndexedClip& entry = indexed_[name];
        entry.clip = &clip;
        entry.tracks.reserve(clip.tracks.size());
        for (const Track& track : clip.tracks) {
            // A new path gets the next position in `track_paths_`; a repeated path keeps its first
            // id.
            const auto [found, added] = path_ids.try_emplace(track.path, static_cast<uint32_t>(track_paths_.size()));
            if (added) {
                track_paths_.push_back(track.path);
            }
            entry.tracks.push_back(index_track(track, found->second));
        }
    }
    index_band_pairs();
}

void AnimLibrary::index_band_pairs() {
    for (const Machine& machine : controller.state_machines) {
        for (const State& state : machine.states) {
            for (const Node& node : state.tree) {
                const std::optional<BandKind> kind = band_kind(node);
                if (kind && !node.children.empty() && node.positions.size() <= max_kept_band_samples) {
                    // Keyed by the node's address, so a copy of a node finds nothing.
                    band_pairs_.emplace(&node, animator::band_pairs(node.positions, *kind));
                }
            }
        }
    }
}

const BandPair* AnimLibrary::band_pairs(const Node& node) const {
    const auto found = band_pairs_.find(&node);
    return found == band_pairs_.end() ? nullptr : found->second.data();
}

const IndexedClip* AnimLibrary::find_clip(std::string_view name) const {
    const auto found = indexed_.find(name);
    return found == indexed_.end() ? nullptr : &found->second;
}

}  // namespace brickfire::animator
