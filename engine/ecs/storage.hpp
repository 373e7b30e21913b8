#pragma once
// Component storage: one sparse set per component type. Dense arrays hold the entity, the value
// and the change ticks; a paged sparse index maps an entity index to its dense slot.
// Removal leaves a hole (the value is destroyed at once) so iteration order stays insertion
// order; holes are squeezed out, order kept, once they come to a share of the slots (half, or
// less where the owner asks): at that removal when no iteration is walking the storage, else at
// the next insert or removal after it.
// Each block of kRunBlock slots records how many of its leading slots are live entities with
// consecutive indices and whether it carries on the previous block's run, so a query can tell
// in a few reads that several storages hold the same entities in the same order.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine::ecs {

inline constexpr uint32_t kNoSlot = UINT32_MAX;
// Slots per block of the consecutive-run record.
inline constexpr uint32_t kRunBlock = 64;

struct ComponentTicks {
    Tick added = 0;
    Tick changed = 0;
};

// Entity index -> dense slot, in pages allocated on demand. Pages never written point at one
// shared page of kNoSlot, so a lookup needs no null check.
class SparseIndex {
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPageSize = 1u << kPageBits;
    static constexpr uint32_t kPageMask = kPageSize - 1;

public:
    // A raw read-only view for hot loops; valid until the index changes.
    struct View {
        const uint32_t* const* pages = nullptr;
        size_t page_count = 0;
        [[gnu::always_inline]] uint32_t find(uint32_t index) const {
            const uint32_t page = index >> kPageBits;
            return page < page_count ? pages[page][index & kPageMask] : kNoSlot;
        }
    };
    View view() const { return View{pages_.data(), pages_.size()}; }
    uint32_t find(uint32_t index) const { return view().find(index); }
    void set(uint32_t index, uint32_t slot);
    // Sets the slot of an index that has one already.
    void reset(uint32_t index, uint32_t slot) { owned_[index >> kPageBits][index & kPageMask] = slot; }
    void clear() {
        pages_.clear();
        owned_.clear();
    }

private:
    std::vector<const uint32_t*> pages_;
    std::vector<std::unique_ptr<uint32_t[]>> owned_;  // same indices; null where pages_ is shared
};

// Counters the storages of one world share: removals, which an iteration reads once per entity
// to tell that slots it planned to visit may be gone, and the iterations under way, during which
// no storage moves its values.
struct StorageCounters {
    uint32_t removals = 0;
    uint32_t iterations = 0;
};

// What every storage offers without knowing its type.
class StorageBase {
public:
    virtual ~StorageBase() = default;
    // Removes the component of `entity`; false when it had none.
    virtual bool remove(Entity entity) = 0;
    virtual void clear() = 0;

    // The dense slot of `entity`, or kNoSlot.
    uint32_t slot_of(Entity entity) const {
        const uint32_t slot = sparse_.find(entity.index);
        return slot != kNoSlot && dense_[slot] == entity ? slot : kNoSlot;
    }
    // The slot of the entity with this index, for entities known to be alive (the world removes
    // every component of a despawned entity, so the index alone identifies it).
    uint32_t slot_of_alive(uint32_t index) const { return sparse_.find(index); }
    bool contains(Entity entity) const { return slot_of(entity) != kNoSlot; }
    // Live values.
    size_t size() const { return dense_.size() - holes_; }
    // Dense entities, holes included (a hole is Entity::none()).
    const std::vector<Entity>& dense() const { return dense_; }
    SparseIndex::View sparse_view() const { return sparse_.view(); }
    // Ticks by dense slot. Added and changed live apart so marking writes only one array.
    Tick* added_data() { return added_.data(); }
    Tick* changed_data() { return changed_.data(); }
    Tick added(uint32_t slot) const { return added_[slot]; }
    Tick changed(uint32_t slot) const { return changed_[slot]; }
    void mark_changed(uint32_t slot, Tick tick) { changed_[slot] = tick; }

    // How many slots from `slot` on hold live entities whose indices count up by one; 0 when
    // `slot` is not in such a run. Stops looking once past `limit` slots.
    uint32_t consecutive_from(uint32_t slot, uint32_t limit) const;
    // Whether `slot` holds `entity` (a hole where `entity` is none).
    bool holds_at(uint32_t slot, Entity entity) const { return slot < dense_.size() && dense_[slot] == entity; }
    // Counts removals, so an iterator can tell that slots it planned to visit may be gone. A
    // world points all its storages at one set of counters, which an iterator reads once per
    // entity.
    const uint32_t* removal_count() const { return &counters_->removals; }
    void share_counters(StorageCounters* counters) { counters_ = counters; }
    // Removals squeeze the holes out once they come to 1/`parts` of the slots (at least 2).
    void squeeze_holes_at(uint32_t parts) { hole_parts_ = std::max(parts, 2u); }
    // An iteration walking this storage begins or ends: meanwhile removals leave their holes.
    void begin_iteration() const { ++counters_->iterations; }
    void end_iteration() const { --counters_->iterations; }

protected:
    struct RunBlock {
        uint8_t prefix = 0;           // leading slots that are live with consecutive indices
        bool joins_previous = false;  // its first index follows the previous block's last
    };

    // Records the entity just appended at `slot` in the run of its block.
    void note_appended(uint32_t slot) {
        const uint32_t offset = slot % kRunBlock;
        if (offset == 0) {
            run_blocks_.push_back(RunBlock{1, slot > 0 && continues(slot)});
        } else if (run_blocks_.back().prefix == offset && continues(slot)) {
            ++run_blocks_.back().prefix;
        }
    }
    // A hole ends the run of its block.
    void note_removed(uint32_t slot) {
        uint8_t& prefix = run_blocks_[slot / kRunBlock].prefix;
        prefix = static_cast<uint8_t>(std::min(uint32_t{prefix}, slot % kRunBlock));
        ++counters_->removals;
    }
    // Whether the holes come to half the slots, the share at which an insert squeezes them out.
    bool holes_dominate() const { return holes_ > 0 && holes_ * 2 >= dense_.size(); }
    // Whether a removal should squeeze the holes out now.
    bool holes_to_squeeze() const {
        return holes_ > 0 && size_t{holes_} * hole_parts_ >= dense_.size() && counters_->iterations == 0;
    }
    // Recomputes the runs of the blocks from the one of `from` on, after the dense order changed
    // from there.
    void rebuild_runs(uint32_t from);
    // Whether the entity at `slot` has the index after the one at `slot - 1`.
    bool continues(uint32_t slot) const { return dense_[slot - 1].index + 1 == dense_[slot].index; }

    SparseIndex sparse_;
    std::vector<Entity> dense_;
    std::vector<Tick> added_;
    std::vector<Tick> changed_;
    std::vector<RunBlock> run_blocks_;  // one per kRunBlock slots
    uint32_t holes_ = 0;
    uint32_t first_hole_ = UINT32_MAX;  // the lowest slot that may be a hole
    uint32_t hole_parts_ = 2;
    StorageCounters own_counters_;
    StorageCounters* counters_ = &own_counters_;
};

template <typename T>
class SparseSet final : public StorageBase {
public:
    SparseSet() = default;
    SparseSet(const SparseSet&) = delete;
    SparseSet& operator=(const SparseSet&) = delete;
    ~SparseSet() override {
        clear();
        release(values_, capacity_);
    }

    // Inserts or replaces. A replacement keeps the added tick and marks the value changed.
    T& insert(Entity entity, T value, Tick tick) {
        if (const uint32_t slot = slot_of(entity); slot != kNoSlot) {
            values_[slot] = std::move(value);
            changed_[slot] = tick;
            return values_[slot];
        }
        if (holes_dominate()) {
            compact();
        }
        if (dense_.size() == capacity_) {
            grow();
        }
        const auto slot = static_cast<uint32_t>(dense_.size());
        T* placed = std::construct_at(values_ + slot, std::move(value));
        dense_.push_back(entity);
        added_.push_back(tick);
        changed_.push_back(tick);
        sparse_.set(entity.index, slot);
        note_appended(slot);
        return *placed;
    }

    bool remove(Entity entity) override {
        const uint32_t slot = slot_of(entity);
        if (slot == kNoSlot) {
            return false;
        }
        sparse_.set(entity.index, kNoSlot);
        dense_[slot] = Entity::none();
        std::destroy_at(values_ + slot);
        ++holes_;
        first_hole_ = std::min(first_hole_, slot);
        note_removed(slot);
        if (holes_to_squeeze()) {
            compact();
        }
        return true;
    }

    void clear() override {
        for_each_live([&](uint32_t slot) { std::destroy_at(values_ + slot); });
        sparse_.clear();
        dense_.clear();
        added_.clear();
        changed_.clear();
        run_blocks_.clear();
        holes_ = 0;
        first_hole_ = UINT32_MAX;
        ++counters_->removals;
    }

    // Values by dense slot; a hole holds no object.
    T* values_data() { return values_; }
    T& value(uint32_t slot) { return values_[slot]; }
    const T& value(uint32_t slot) const { return values_[slot]; }

    // Takes the value out and removes the component, or none when absent.
    std::optional<T> take(Entity entity) {
        const uint32_t slot = slot_of(entity);
        if (slot == kNoSlot) {
            return std::nullopt;
        }
        std::optional<T> out(std::move(values_[slot]));
        remove(entity);
        return out;
    }

private:
    template <typename F>
    void for_each_live(F&& f) {
        for (uint32_t slot = 0; slot < dense_.size(); ++slot) {
            if (!dense_[slot].is_none()) {
                f(slot);
            }
        }
    }

    // Moves the live values into a buffer twice as large.
    void grow() {
        const size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        T* values = std::allocator<T>().allocate(capacity);
        for_each_live([&](uint32_t slot) {
            std::construct_at(values + slot, std::move(values_[slot]));
            std::destroy_at(values_ + slot);
        });
        release(values_, capacity_);
        values_ = values;
        capacity_ = capacity;
    }

    // Drops the holes, keeping the order of the live values.
    void compact() {
        const uint32_t first = first_hole_;
        uint32_t to = first;
        for (uint32_t from = first; from < dense_.size(); ++from) {
            if (dense_[from].is_none()) {
                continue;
            }
            if (to != from) {
                dense_[to] = dense_[from];
                std::construct_at(values_ + to, std::move(values_[from]));
                std::destroy_at(values_ + from);
                added_[to] = added_[from];
                changed_[to] = changed_[from];
                sparse_.reset(dense_[to].index, to);
            }
            ++to;
        }
        dense_.resize(to);
        added_.resize(to);
        changed_.resize(to);
        holes_ = 0;
        first_hole_ = UINT32_MAX;
        rebuild_runs(first);
    }

    static void release(T* values, size_t capacity) {
        if (values) {
            std::allocator<T>().deallocate(values, capacity);
        }
    }

    T* values_ = nullptr;  // raw buffer of capacity_ slots; live where dense_ names an entity
    size_t capacity_ = 0;
};

}  // namespace engine::ecs
