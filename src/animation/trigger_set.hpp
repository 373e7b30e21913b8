#pragma once
// The names of the triggers that are set. A cleared name keeps its storage for the next one, so
// that triggers set and consumed frame after frame allocate nothing once the set has grown.

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brickfire::animator {

class TriggerSet {
public:
    bool contains(std::string_view name) const { return std::find(set().begin(), set().end(), name) != set().end(); }
    void insert(std::string_view name) {
        if (contains(name)) {
            return;
        }
        if (count_ < names_.size()) {
            names_[count_].assign(name);
        } else {
            // Room for a few names at once from the start, so that the set rarely grows later.
            names_.reserve(std::max(names_.size() * 2, initial_room));
            names_.emplace_back(name);
        }
        ++count_;
    }
    void erase(std::string_view name) {
        const auto found = std::find(set().begin(), set().end(), name);
        if (found != set().end()) {
            std::swap(names_[static_cast<size_t>(found - set().begin())], names_[count_ - 1]);
            --count_;
        }
    }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // The names that are set, in no particular order.
    std::span<const std::string> set() const { return {names_.data(), count_}; }

private:
    static constexpr size_t initial_room = 8;

    std::vector<std::string> names_;  // the first `count_` are set; the rest keep their storage
    size_t count_ = 0;
};

}  // namespace brickfire::animator
