/*
 * Pairs each index with a generation that moves on when the index is freed, so old ids stop
 * matching; freed indices are reused last in, first out.
 */
#include "engine/ecs/entity.hpp"

namespace engine::ecs {

Entity EntityAllocator::allocate() {
    ++alive_count_;
    if (!free_.empty()) {
        const uint32_t index = free_.back();
        free_.pop_back();
        // free() already advanced the generation, so ids of the former holder stay dead.
        live_[index] = 1;
        return Entity{index, generations_[index]};
    }
    const auto index = static_cast<uint32_t>(generations_.size());
    generations_.push_back(1);
    live_.push_back(1);
    return Entity{index, 1};
}

bool EntityAllocator::free(Entity entity) {
    if (!alive(entity)) {
        return false;
    }
    live_[entity.index] = 0;
    // Generation 0 means "no entity": skip it when the counter wraps.
    uint32_t& generation = generations_[entity.index];
    generation = generation == UINT32_MAX ? 1 : generation + 1;
    free_.push_back(entity.index);
    --alive_count_;
    return true;
}

}  // namespace engine::ecs
