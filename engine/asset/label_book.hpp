#pragma once
// The labelled sub-assets of one file load ("file.gltf#Mesh0/Primitive0"): a request for a label
// and the loader adding that label share one handle, whichever comes first. Thread-safe: requests
// come from the main thread while the loader runs on a worker.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <utility>

#include "engine/asset/handle.hpp"

namespace engine::asset {

class LabelBook {
public:
    struct Claim {
        std::shared_ptr<const StrongRef> strong;
        bool fresh;  // the id was reserved by this claim
    };

    // The live handle of `label` as a `type`, or a new one reserved from `allocator`.
    Claim claim(const std::string& label, std::type_index type, const std::shared_ptr<HandleAllocator>& allocator) {
        std::lock_guard lock(mutex_);
        auto& slot = entries_[{label, type}];
        if (auto strong = slot.lock()) {
            return {std::move(strong), false};
        }
        auto strong = std::make_shared<const StrongRef>(allocator->reserve(), allocator);
        slot = strong;
        return {std::move(strong), true};
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::type_index>, std::weak_ptr<const StrongRef>> entries_;
};

// Splits "file#label" at the first '#'; the label is empty when there is none.
inline std::pair<std::string_view, std::string_view> split_label(std::string_view path) {
    const size_t mark = path.find('#');
    if (mark == std::string_view::npos) {
        return {path, {}};
    }
    return {path.substr(0, mark), path.substr(mark + 1)};
}

}  // namespace engine::asset
