#include "engine/ecs/storage.hpp"

#include <algorithm>

namespace engine::ecs {

void SparseIndex::set(uint32_t index, uint32_t slot) {
    const uint32_t page = index >> kPageBits;
    if (page >= pages_.size()) {
        pages_.resize(page + 1);
    }
    if (!pages_[page]) {
        pages_[page] = std::make_unique<uint32_t[]>(kPageMask + 1);
        std::fill_n(pages_[page].get(), kPageMask + 1, kNoSlot);
    }
    pages_[page][index & kPageMask] = slot;
}

}  // namespace engine::ecs
