#include "engine/asset/load_context.hpp"

namespace engine::asset {

std::shared_ptr<HandleAllocator> HandleAllocators::get(std::type_index type) {
    std::lock_guard lock(mutex_);
    auto& allocator = allocators_[type];
    if (!allocator) {
        allocator = std::make_shared<HandleAllocator>();
    }
    return allocator;
}

void LoadContext::commit(AssetStores& stores) {
    for (Pending& pending : pending_) {
        // A sub-asset whose handles are all gone would never be collected: leave it out.
        if (!pending.watch.expired()) {
            pending.insert(stores, pending.id, pending.value);
        }
    }
    pending_.clear();
}

}  // namespace engine::asset
