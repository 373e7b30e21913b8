#pragma once
// The open set of the path search: a min-priority queue of (f, polygon) entries that keeps its
// storage from one search to the next.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace brickfire::navmesh {

class OpenSet {
public:
    // Empties the set, keeping its storage.
    void clear() {
        heap_.clear();
        holding_ = false;
    }

    bool empty() const { return !holding_ && heap_.empty(); }

    // Adds polygon `polygon` with priority f (never negative; a value that is no number sorts
    // last). Equal f leave the set lower polygon first.
    void push(float f, uint32_t polygon) {
        const uint64_t entry = encode(f, polygon);
        if (!holding_) {
            held_ = entry;
            holding_ = true;
        } else if (entry < held_) {
            push_heap(held_);
            held_ = entry;
        } else {
            push_heap(entry);
        }
    }

    // Removes and returns the polygon of the least entry. The set must not be empty.
    uint32_t pop() {
        if (holding_ && (heap_.empty() || held_ <= heap_.front())) {
            holding_ = false;
            return static_cast<uint32_t>(held_);
        }
        return static_cast<uint32_t>(pop_heap());
    }

private:
    // f in the high half (the bits of a float that is not negative order like its value) and the
    // polygon in the low half, so that one integer comparison orders entries completely.
    static uint64_t encode(float f, uint32_t polygon) {
        const float key = std::isnan(f) ? std::numeric_limits<float>::infinity() : f;
        return (static_cast<uint64_t>(std::bit_cast<uint32_t>(key)) << 32) | polygon;
    }

    // A binary min-heap.
    void push_heap(uint64_t entry) {
        heap_.push_back(entry);
        rise(heap_.size() - 1, entry);
    }

    // Takes out the root: its hole sinks to a leaf along the lesser children, chosen by arithmetic
    // on the comparison (a branch on it would be mispredicted half the time), and the last entry
    // rises into it from there, which is rarely far as it came from the bottom.
    uint64_t pop_heap() {
        const uint64_t least = heap_.front();
        const uint64_t last = heap_.back();
        heap_.pop_back();
        const size_t count = heap_.size();
        if (count == 0) {
            return least;
        }
        size_t at = 0;
        while (2 * at + 2 < count) {
            const size_t child = 2 * at + 1 + static_cast<size_t>(heap_[2 * at + 2] < heap_[2 * at + 1]);
            heap_[at] = heap_[child];
            at = child;
        }
        if (2 * at + 1 < count) {
            heap_[at] = heap_[2 * at + 1];
            at = 2 * at + 1;
        }
        rise(at, last);
        return least;
    }

    // Puts `entry` at the hole `at` or, while its parent is greater, higher up.
    void rise(size_t at, uint64_t entry) {
        while (at > 0) {
            const size_t parent = (at - 1) / 2;
            if (heap_[parent] <= entry) {
                break;
            }
            heap_[at] = heap_[parent];
            at = parent;
        }
        heap_[at] = entry;
    }

    // One entry kept out of the heap: the least pushed since it was last taken out. A search often
    // takes out next what it has just put in, and then the heap is spared both moves.
    uint64_t held_ = 0;
    bool holding_ = false;
    std::vector<uint64_t> heap_;
};

}  // namespace brickfire::navmesh
