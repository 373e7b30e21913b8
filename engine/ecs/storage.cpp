/*
 * Keeps the entity-to-slot pages and the per-block run records, which are rebuilt from the first
 * hole on once a compaction has shifted slots.
 */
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
    // The shared page must stay untouched, as other unwritten ranges read it, so a range gets its
    // own page at its first write.
    if (!owned_[page]) {
        owned_[page] = std::make_unique<uint32_t[]>(kPageSize);
        std::fill_n(owned_[page].get(), kPageSize, kNoSlot);
        pages_[page] = owned_[page].get();
    }
    owned_[page][index & kPageMask] = slot;
}

uint32_t StorageBase::consecutive_from(uint32_t slot, uint32_t limit) const {
    size_t block = slot / kRunBlock;
    uint32_t prefix = run_blocks_[block].prefix;
    if (slot % kRunBlock >= prefix) {
        return 0;
    }
    uint32_t length = prefix - slot % kRunBlock;
    // Only a full block can carry its run on: slot 70 under prefix 64 gives 64 - 6 = 58, and a
    // joined block of prefix 10 makes it 68.
    while (prefix == kRunBlock && length < limit && block + 1 < run_blocks_.size() &&
           run_blocks_[block + 1].joins_previous) {
        prefix = run_blocks_[++block].prefix;
        length += prefix;
    }
    return length;
}

void StorageBase::rebuild_runs(uint32_t from) {
    // Prefixes count from the start of a block, so a change at slot 70 keeps one block and
    // recounts from slot 64.
    run_blocks_.resize(from / kRunBlock);
    for (uint32_t slot = from / kRunBlock * kRunBlock; slot < dense_.size(); ++slot) {
        const uint32_t offset = slot % kRunBlock;
        if (offset == 0) {
            run_blocks_.push_back(RunBlock{0, slot > 0 && continues(slot)});
        }
        if (run_blocks_.back().prefix == offset && !dense_[slot].is_none() && (offset == 0 || continues(slot))) {
            ++run_blocks_.back().prefix;
        }
    }
}

}  // namespace engine::ecs
