#pragma once
// Component storage: one sparse set per component type. Dense arrays hold the entity, the value
// and the change ticks; a paged sparse index maps an entity index to its dense slot.
// Removal leaves a hole (the value is destroyed at once) so iteration order stays insertion
// order; holes are squeezed out, order kept, when they outnumber the live values.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/ecs/entity.hpp"

namespace engine::ecs {

inline constexpr uint32_t kNoSlot = UINT32_MAX;

struct ComponentTicks {
    Tick added = 0;
    Tick changed = 0;
};

// Entity index -> dense slot, in pages allocated on demand.
class SparseIndex {
public:
    uint32_t find(uint32_t index) const {
        const uint32_t page = index >> kPageBits;
        if (page >= pages_.size() || !pages_[page]) {
            return kNoSlot;
        }
        return pages_[page][index & kPageMask];
    }
    void set(uint32_t index, uint32_t slot);
    void clear() { pages_.clear(); }

private:
    static constexpr uint32_t kPageBits = 12;
    static constexpr uint32_t kPageMask = (1u << kPageBits) - 1;
    std::vector<std::unique_ptr<uint32_t[]>> pages_;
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
    bool contains(Entity entity) const { return slot_of(entity) != kNoSlot; }
    // Live values.
    size_t size() const { return dense_.size() - holes_; }
    // Dense entities, holes included (a hole is Entity::none()).
    const std::vector<Entity>& dense() const { return dense_; }
    ComponentTicks& ticks(uint32_t slot) { return ticks_[slot]; }
    const ComponentTicks& ticks(uint32_t slot) const { return ticks_[slot]; }

protected:
    SparseIndex sparse_;
    std::vector<Entity> dense_;
    std::vector<ComponentTicks> ticks_;
    uint32_t holes_ = 0;
};

template <typename T>
class SparseSet final : public StorageBase {
public:
    // Inserts or replaces. A replacement keeps the added tick and marks the value changed.
    T& insert(Entity entity, T value, Tick tick) {
        if (const uint32_t slot = slot_of(entity); slot != kNoSlot) {
            *values_[slot] = std::move(value);
            ticks_[slot].changed = tick;
            return *values_[slot];
        }
        if (holes_ > 0 && holes_ * 2 >= dense_.size()) {
            compact();
        }
        const auto slot = static_cast<uint32_t>(dense_.size());
        dense_.push_back(entity);
        values_.emplace_back(std::move(value));
        ticks_.push_back(ComponentTicks{tick, tick});
        sparse_.set(entity.index, slot);
        return *values_.back();
    }

    bool remove(Entity entity) override {
        const uint32_t slot = slot_of(entity);
        if (slot == kNoSlot) {
            return false;
        }
        sparse_.set(entity.index, kNoSlot);
        dense_[slot] = Entity::none();
        values_[slot].reset();
        ++holes_;
        if (holes_ == dense_.size()) {
            clear();
        }
        return true;
    }

    void clear() override {
        sparse_.clear();
        dense_.clear();
        values_.clear();
        ticks_.clear();
        holes_ = 0;
    }

    T& value(uint32_t slot) { return *values_[slot]; }
    const T& value(uint32_t slot) const { return *values_[slot]; }

    // Takes the value out and removes the component, or none when absent.
    std::optional<T> take(Entity entity) {
        const uint32_t slot = slot_of(entity);
        if (slot == kNoSlot) {
            return std::nullopt;
        }
        std::optional<T> out = std::move(values_[slot]);
        remove(entity);
        return out;
    }

private:
    // Drops the holes, keeping the order of the live values.
    void compact() {
        uint32_t to = 0;
        for (uint32_t from = 0; from < dense_.size(); ++from) {
            if (dense_[from].is_none()) {
                continue;
            }
            if (to != from) {
                dense_[to] = dense_[from];
                values_[to] = std::move(values_[from]);
                ticks_[to] = ticks_[from];
                sparse_.set(dense_[to].index, to);
            }
            ++to;
        }
        dense_.resize(to);
        values_.resize(to);
        ticks_.resize(to);
        holes_ = 0;
    }

    std::vector<std::optional<T>> values_;
};

}  // namespace engine::ecs
