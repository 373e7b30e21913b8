#pragma once
// The controller and clips that every animator of a game plays. Built once from the exported file,
// then only read: animators keep indices into it, so it never changes and is never copied.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/animation/animator_bands.hpp"
#include "src/animation/animator_controller.hpp"
#include "src/animation/animator_keys.hpp"

namespace brickfire::animator {

// What sampling a track needs beyond its keys, worked out once.
struct IndexedTrack {
    // The track's bone path, numbered across the whole library, so that an animator matches
    // tracks to its bones once instead of by name on every frame.
    uint32_t path_id = 0;
    // arcs[k] runs from rotation key k to key k + 1; the last from the last key to itself.
    std::vector<KeyArc> arcs;
    // The track at frame 0, for additive layers; meaningful for a channel that has keys.
    glm::quat first_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 first_translation{0.0f};
};

struct IndexedClip {
    const Clip* clip = nullptr;
    std::vector<IndexedTrack> tracks;  // one per track of `clip`
};

class AnimLibrary {
public:
    AnimLibrary(ControllerDef controller, ClipLibrary clips);
    AnimLibrary(const AnimLibrary&) = delete;
    AnimLibrary& operator=(const AnimLibrary&) = delete;

    const ControllerDef controller;
    const ClipLibrary clips;

    // The clip of that exact name, or null.
    const IndexedClip* find_clip(std::string_view name) const;
    // Every distinct track path of the clips; a path id is a position in this list.
    const std::vector<std::string_view>& track_paths() const { return track_paths_; }
    // The band pairs of a two-dimensional node of this library's controller (`band_pairs`), or
    // null for any other node and for nodes with too many samples to keep their pairs.
    const BandPair* band_pairs(const Node& node) const;

private:
    // Pairs are kept for nodes of up to this many samples; larger ones work them out each time.
    static constexpr size_t max_kept_band_samples = 64;

    void index_band_pairs();

    std::unordered_map<const Node*, std::vector<BandPair>> band_pairs_;
    std::unordered_map<std::string_view, IndexedClip> indexed_;
    std::vector<std::string_view> track_paths_;
};

}  // namespace brickfire::animator
