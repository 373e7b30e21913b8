#include "engine/ecs/storage.hpp"

#include <algorithm>

namespace engine::ecs {

namespace {

const uint32_t* empty_page(uint32_t size) {
    static const std::vector<uint32_t> page(size, kNoSlot);
    return page.data();
}

}  // namespace

void SparseIndex::set(uint32_t index, uint32_t slot) {
    const uint32_t page = index >> kPageBits;
    if (page >= pages_.size()) {
        pages_.resize(page + 1, empty_page(kPageSize));
        owned_.resize(page + 1);
    }
    if (!owned_[page]) {
        owned_[page] = std::make_unique<uint32_t[]>(kPageSize);
        std::fill_n(owned_[page].get(), kPageSize, kNoSlot);
        pages_[page] = owned_[page].get();
    }
    owned_[page][index & kPageMask] = slot;
}

}  // namespace engine::ecs
