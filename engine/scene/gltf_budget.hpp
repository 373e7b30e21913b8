#pragma once
// How much memory the pieces read out of one glTF file may take together. A file is small, yet
// its accessors and pictures can ask for far more than it holds (one accessor of millions of
// elements without data, shared by many primitives; a picture of a single colour compressed a
// thousandfold): every such request is taken from one budget before anything is allocated.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "engine/base/result.hpp"

namespace engine::scene {

class ReadBudget {
public:
    // Per byte the file, its buffers and its picture files hold, what a load may make of it.
    static constexpr uint64_t factor = 64;

    explicit ReadBudget(uint64_t bytes) : left_(bytes) {}

    // The budget of a file whose own bytes, buffers and picture files sum to `input`, with
    // `allowance` bytes more for what reads larger than it is stored.
    static ReadBudget for_input(uint64_t input, uint64_t allowance) {
        const uint64_t most = (std::numeric_limits<uint64_t>::max() - allowance) / factor;
        return ReadBudget(std::min(input, most) * factor + allowance);
    }

    // Takes `bytes` for `what`, or says why it cannot be had.
    Status take(uint64_t bytes, std::string_view what) {
        if (bytes > left_) {
            return Error{fmt::format("{} would take {} bytes, more than the {} left of what the file may use", what,
                                     bytes, left_)};
        }
        left_ -= bytes;
        return {};
    }

    uint64_t left() const { return left_; }

private:
    uint64_t left_;
};

}  // namespace engine::scene
