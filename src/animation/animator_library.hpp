#pragma once
// The controller and clips that every animator of a game plays. Built once from the exported file,
// then only read: animators keep indices into it, so it never changes and is never copied.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "src/animation/animator_controller.hpp"

namespace brickfire::animator {

// A clip with the bone path of each of its tracks numbered across the whole library, so that an
// animator matches tracks to its bones once instead of by name on every frame.
struct IndexedClip {
    const Clip* clip = nullptr;
    std::vector<uint32_t> path_ids;  // one per track of `clip`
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

private:
    std::unordered_map<std::string_view, IndexedClip> indexed_;
    std::vector<std::string_view> track_paths_;
};

}  // namespace brickfire::animator
