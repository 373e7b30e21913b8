#pragma once
// Queries over components. Terms:
//   C            the component, read-only (const C&); the entity must have it
//   Mut<C>       the component, writable (C&); marks it changed for every entity handed out
//   Opt<C>       const C*, null when the entity lacks it; Opt<Mut<C>> gives C* and marks changed
//   With<C>, Without<C>                 filters, yield nothing
//   Added<C>, Changed<C>                filters: added / changed since the running system's
//                                       last run (an insert counts as a change)
// Items are tuples (Entity, yields...), so `for (auto [e, t, v] : world.query<T, Mut<V>>())`.
// Iteration walks the smallest required storage in insertion order and looks the others up.
// Spawning, inserting or removing while iterating is not supported: queue Commands instead.

#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>

#include "engine/ecs/storage.hpp"

namespace engine::ecs {

template <typename C>
struct Mut {};
template <typename C>
struct Opt {};
template <typename C>
struct With {};
template <typename C>
struct Without {};
template <typename C>
struct Added {};
template <typename C>
struct Changed {};

// Ticks a query compares against: the running system's last run and the current tick.
struct QueryTicks {
    Tick last_run = 0;
    Tick this_run = 0;
};

namespace detail {

enum class Presence { Required, Excluded, Optional };

template <typename Term>
struct TermTraits {
    using Component = Term;
    static constexpr Presence presence = Presence::Required;
    static constexpr bool yields = true;
    static bool accept(const StorageBase&, uint32_t, const QueryTicks&) { return true; }
    static const Component& fetch(SparseSet<Component>* s, uint32_t slot, const QueryTicks&) {
        return s->value(slot);
    }
};

template <typename C>
struct TermTraits<Mut<C>> : TermTraits<C> {
    static C& fetch(SparseSet<C>* s, uint32_t slot, const QueryTicks& ticks) {
        s->ticks(slot).changed = ticks.this_run;
        return s->value(slot);
    }
};

template <typename C>
struct TermTraits<Opt<C>> : TermTraits<C> {
    static constexpr Presence presence = Presence::Optional;
    static const C* fetch(SparseSet<C>* s, uint32_t slot, const QueryTicks&) {
        return slot == kNoSlot ? nullptr : &s->value(slot);
    }
};

template <typename C>
struct TermTraits<Opt<Mut<C>>> : TermTraits<C> {
    static constexpr Presence presence = Presence::Optional;
    static C* fetch(SparseSet<C>* s, uint32_t slot, const QueryTicks& ticks) {
        return slot == kNoSlot ? nullptr : &TermTraits<Mut<C>>::fetch(s, slot, ticks);
    }
};

template <typename C>
struct FilterTraits {
    using Component = C;
    static constexpr Presence presence = Presence::Required;
    static constexpr bool yields = false;
    static bool accept(const StorageBase&, uint32_t, const QueryTicks&) { return true; }
};

template <typename C>
struct TermTraits<With<C>> : FilterTraits<C> {};

template <typename C>
struct TermTraits<Without<C>> : FilterTraits<C> {
    static constexpr Presence presence = Presence::Excluded;
};

template <typename C>
struct TermTraits<Added<C>> : FilterTraits<C> {
    static bool accept(const StorageBase& s, uint32_t slot, const QueryTicks& ticks) {
        return s.ticks(slot).added > ticks.last_run;
    }
};

template <typename C>
struct TermTraits<Changed<C>> : FilterTraits<C> {
    static bool accept(const StorageBase& s, uint32_t slot, const QueryTicks& ticks) {
        return s.ticks(slot).changed > ticks.last_run;
    }
};

template <typename Term>
using StorageOf = SparseSet<typename TermTraits<Term>::Component>;

template <typename Term>
auto fetch_part(StorageOf<Term>* storage, uint32_t slot, const QueryTicks& ticks) {
    using Traits = TermTraits<Term>;
    if constexpr (Traits::yields) {
        return std::tuple<decltype(Traits::fetch(storage, slot, ticks))>(Traits::fetch(storage, slot, ticks));
    } else {
        return std::tuple<>();
    }
}

}  // namespace detail

template <typename... Terms>
class Query {
public:
    using Storages = std::tuple<detail::StorageOf<Terms>*...>;
    using Item = decltype(std::tuple_cat(
        std::tuple<Entity>(),
        detail::fetch_part<Terms>(nullptr, 0, std::declval<const QueryTicks&>())...));

    // `entities` drives iteration when no term requires a component; a required storage that
    // does not exist yet (null) makes the query empty.
    Query(Storages storages, const EntityAllocator* entities, QueryTicks ticks)
        : storages_(storages), entities_(entities), ticks_(ticks) {
        choose_driver(std::index_sequence_for<Terms...>());
    }

    struct End {};

    class Iterator {
    public:
        Iterator(const Query* query, uint32_t pos) : query_(query), pos_(pos) { settle(); }
        Item operator*() const { return query_->make_item(entity_, slots_); }
        Iterator& operator++() {
            ++pos_;
            settle();
            return *this;
        }
        bool operator!=(End) const { return pos_ < query_->end_; }
        bool operator==(End) const { return pos_ >= query_->end_; }

    private:
        void settle() {
            while (pos_ < query_->end_ && !query_->match(pos_, entity_, slots_)) {
                ++pos_;
            }
        }
        const Query* query_;
        uint32_t pos_;
        Entity entity_;
        std::array<uint32_t, sizeof...(Terms)> slots_{};
    };

    Iterator begin() const { return Iterator(this, 0); }
    End end() const { return End{}; }

    // The only match, or none when there are zero or several.
    std::optional<Item> single() const {
        auto it = begin();
        if (it == end()) {
            return std::nullopt;
        }
        std::optional<Item> item(*it);
        ++it;
        return it == end() ? item : std::nullopt;
    }

    // The item of `entity` when it matches, else none.
    std::optional<Item> get(Entity entity) const {
        Slots slots{};
        if (empty_ || !entities_->alive(entity) || !match_entity(entity, kNoSlot, slots)) {
            return std::nullopt;
        }
        return make_item(entity, slots);
    }

    // Number of matches (walks the query; filters such as Mut mark nothing here).
    size_t count() const {
        size_t n = 0;
        Slots slots{};
        Entity entity;
        for (uint32_t pos = 0; pos < end_; ++pos) {
            n += match(pos, entity, slots) ? 1 : 0;
        }
        return n;
    }
    bool empty() const { return !(begin() != end()); }

private:
    using Slots = std::array<uint32_t, sizeof...(Terms)>;

    template <size_t... I>
    void choose_driver(std::index_sequence<I...>) {
        size_t best = SIZE_MAX;
        auto consider = [&](const StorageBase* storage, detail::Presence presence) {
            if (presence != detail::Presence::Required) {
                return;
            }
            if (!storage) {
                empty_ = true;
            } else if (storage->size() < best) {
                best = storage->size();
                driver_ = storage;
            }
        };
        (consider(std::get<I>(storages_), detail::TermTraits<Terms>::presence), ...);
        if (empty_) {
            end_ = 0;
        } else {
            end_ = driver_ ? static_cast<uint32_t>(driver_->dense().size()) : entities_->index_bound();
        }
    }

    bool match(uint32_t pos, Entity& entity, Slots& slots) const {
        if (driver_) {
            entity = driver_->dense()[pos];
            return !entity.is_none() && match_entity(entity, pos, slots);
        }
        entity = entities_->at(pos);
        return !entity.is_none() && match_entity(entity, kNoSlot, slots);
    }

    // `driver_slot` is the entity's slot in the driver storage when known.
    bool match_entity(Entity entity, uint32_t driver_slot, Slots& slots) const {
        return match_terms(entity, driver_slot, slots, std::index_sequence_for<Terms...>());
    }

    template <size_t... I>
    bool match_terms(Entity entity, uint32_t driver_slot, Slots& slots, std::index_sequence<I...>) const {
        return (match_term<I, Terms>(entity, driver_slot, slots) && ...);
    }

    template <size_t I, typename Term>
    bool match_term(Entity entity, uint32_t driver_slot, Slots& slots) const {
        using Traits = detail::TermTraits<Term>;
        const StorageBase* storage = std::get<I>(storages_);
        uint32_t slot = kNoSlot;
        if (storage) {
            slot = (storage == driver_ && driver_slot != kNoSlot) ? driver_slot : storage->slot_of(entity);
        }
        slots[I] = slot;
        if constexpr (Traits::presence == detail::Presence::Excluded) {
            return slot == kNoSlot;
        } else if constexpr (Traits::presence == detail::Presence::Optional) {
            return true;
        } else {
            return slot != kNoSlot && Traits::accept(*storage, slot, ticks_);
        }
    }

    Item make_item(Entity entity, const Slots& slots) const {
        return make_item(entity, slots, std::index_sequence_for<Terms...>());
    }

    template <size_t... I>
    Item make_item(Entity entity, const Slots& slots, std::index_sequence<I...>) const {
        return std::tuple_cat(std::tuple<Entity>(entity),
                              detail::fetch_part<Terms>(std::get<I>(storages_), slots[I], ticks_)...);
    }

    Storages storages_;
    const EntityAllocator* entities_;
    QueryTicks ticks_;
    const StorageBase* driver_ = nullptr;
    bool empty_ = false;
    uint32_t end_ = 0;
};

}  // namespace engine::ecs
