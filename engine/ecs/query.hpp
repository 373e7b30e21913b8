#pragma once
// Queries over components. Terms:
//   C            the component, read-only (const C&); the entity must have it
//   Mut<C>       the component, writable (C&); marks it changed for every entity handed out
//   Opt<C>       const C*, null when the entity lacks it; Opt<Mut<C>> gives C* and marks changed
//   With<C>, Without<C>                 filters, yield nothing
//   Added<C>, Changed<C>                filters: added / changed since the running system's
//                                       last run (an insert counts as a change)
// Items are tuples (Entity, yields...), so `for (auto [e, t, v] : world.query<T, Mut<V>>())`.
// Iteration walks the smallest required storage in insertion order and looks the others up
// (in bulk where the storages line up, see Query::Iterator).
// Spawning or inserting while iterating is not supported (queue Commands instead); removing the
// current entity's components is. A query object describes the world as it was when made: make
// it where it is used rather than keeping it across structural changes.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/ecs/storage.hpp"

// The per-entity steps of iteration must inline into the caller's loop to stay cheap, whatever
// the size of the file they are compiled in: functions and the lambdas inside them alike.
#define BKFR_ECS_HOT [[gnu::always_inline]] inline
#define BKFR_ECS_HOT_LAMBDA __attribute__((always_inline))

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

// Raw pointers into one term's storage, taken when iteration starts.
template <typename C>
struct TermView {
    SparseIndex::View sparse;
    Tick* added = nullptr;
    Tick* changed = nullptr;
    C* values = nullptr;

    explicit TermView(SparseSet<C>* storage) {
        if (storage) {
            sparse = storage->sparse_view();
            added = storage->added_data();
            changed = storage->changed_data();
            values = storage->values_data();
        }
    }
};

template <typename Term>
struct TermTraits {
    using Component = Term;
    static constexpr Presence presence = Presence::Required;
    static constexpr bool yields = true;
    BKFR_ECS_HOT static bool accept(const TermView<Component>&, uint32_t, const QueryTicks&) { return true; }
    BKFR_ECS_HOT static const Component& fetch(const TermView<Component>& view, uint32_t slot, const QueryTicks&) {
        return view.values[slot];
    }
};

template <typename C>
struct TermTraits<Mut<C>> : TermTraits<C> {
    BKFR_ECS_HOT static C& fetch(const TermView<C>& view, uint32_t slot, const QueryTicks& ticks) {
        view.changed[slot] = ticks.this_run;
        return view.values[slot];
    }
};

template <typename C>
struct TermTraits<Opt<C>> : TermTraits<C> {
    static constexpr Presence presence = Presence::Optional;
    BKFR_ECS_HOT static const C* fetch(const TermView<C>& view, uint32_t slot, const QueryTicks&) {
        return slot == kNoSlot ? nullptr : &view.values[slot];
    }
};

template <typename C>
struct TermTraits<Opt<Mut<C>>> : TermTraits<C> {
    static constexpr Presence presence = Presence::Optional;
    BKFR_ECS_HOT static C* fetch(const TermView<C>& view, uint32_t slot, const QueryTicks& ticks) {
        return slot == kNoSlot ? nullptr : &TermTraits<Mut<C>>::fetch(view, slot, ticks);
    }
};

template <typename C>
struct FilterTraits {
    using Component = C;
    static constexpr Presence presence = Presence::Required;
    static constexpr bool yields = false;
    BKFR_ECS_HOT static bool accept(const TermView<C>&, uint32_t, const QueryTicks&) { return true; }
};

template <typename C>
struct TermTraits<With<C>> : FilterTraits<C> {};

template <typename C>
struct TermTraits<Without<C>> : FilterTraits<C> {
    static constexpr Presence presence = Presence::Excluded;
};

template <typename C>
struct TermTraits<Added<C>> : FilterTraits<C> {
    BKFR_ECS_HOT static bool accept(const TermView<C>& view, uint32_t slot, const QueryTicks& ticks) {
        return view.added[slot] > ticks.last_run;
    }
};

template <typename C>
struct TermTraits<Changed<C>> : FilterTraits<C> {
    BKFR_ECS_HOT static bool accept(const TermView<C>& view, uint32_t slot, const QueryTicks& ticks) {
        return view.changed[slot] > ticks.last_run;
    }
};

template <typename Term>
using ComponentOf = typename TermTraits<Term>::Component;
template <typename Term>
using StorageOf = SparseSet<ComponentOf<Term>>;
template <typename Term>
using ViewOf = TermView<ComponentOf<Term>>;

template <typename Term>
BKFR_ECS_HOT auto fetch_part(const ViewOf<Term>& view, uint32_t slot, const QueryTicks& ticks) {
    using Traits = TermTraits<Term>;
    if constexpr (Traits::yields) {
        return std::tuple<decltype(Traits::fetch(view, slot, ticks))>(Traits::fetch(view, slot, ticks));
    } else {
        return std::tuple<>();
    }
}

}  // namespace detail

template <typename... Terms>
class Query {
    static constexpr size_t kTerms = sizeof...(Terms);
    using Slots = std::array<uint32_t, kTerms>;
    using Views = std::tuple<detail::ViewOf<Terms>...>;
    static constexpr size_t kNoDriver = SIZE_MAX;
    static constexpr uint32_t kRunLookahead = 64 * kRunBlock;  // slots one run plans at most
    static constexpr uint32_t kNoRemovals = 0;                 // the counter of a query over no storage at all

public:
    using Storages = std::tuple<detail::StorageOf<Terms>*...>;
    using Item = decltype(std::tuple_cat(std::tuple<Entity>(),
                                         detail::fetch_part<Terms>(std::declval<const detail::ViewOf<Terms>&>(), 0,
                                                                   std::declval<const QueryTicks&>())...));

    // `entities` drives iteration when no term requires a component; a required storage that
    // does not exist yet (null) makes the query empty.
    Query(Storages storages, const EntityAllocator* entities, QueryTicks ticks)
        : storages_(storages), entities_(entities), ticks_(ticks) {
        choose_driver(std::index_sequence_for<Terms...>());
        choose_removal_count();
    }

    struct End {};

    // Holds the storages of an iteration in place for as long as it lives (copies included).
    class IterationHold {
    public:
        explicit IterationHold(Storages storages) : storages_(storages) { each(&StorageBase::begin_iteration); }
        IterationHold(const IterationHold& other) : IterationHold(other.storages_) {}
        IterationHold& operator=(const IterationHold& other) {
            if (this != &other) {
                each(&StorageBase::end_iteration);
                storages_ = other.storages_;
                each(&StorageBase::begin_iteration);
            }
            return *this;
        }
        ~IterationHold() { each(&StorageBase::end_iteration); }

    private:
        void each(void (StorageBase::*step)() const) const {
            std::apply([&](auto*... storage) { ((storage ? (storage->*step)() : void()), ...); }, storages_);
        }
        Storages storages_;
    };

    // Walks the driver's slots. Where every storage holds the same entities in the same order
    // (the common case of entities spawned alike) it plans a run: each term's slot then steps
    // along with the driver's and the hot loop looks nothing up. A removal anywhere in the world
    // ends the run, so entities emptied ahead of the iteration are looked up again. While an
    // iterator lives its storages keep their slots in place.
    class Iterator {
    public:
        explicit Iterator(const Query& query)
            : views_(query.views()),
              storages_(query.storages_),
              hold_(query.storages_),
              dense_(query.dense()),
              entities_(query.entities_),
              removal_count_(query.removal_count_),
              ticks_(query.ticks_),
              driver_(query.driver_term_),
              end_(query.end_slot()),
              removals_seen_(*removal_count_),
              plan_from_(query.plans_runs_ ? 0 : UINT32_MAX) {
            settle();
        }
        BKFR_ECS_HOT Item operator*() const {
            return make_item(dense_[pos_], slots_, views_, ticks_, std::index_sequence_for<Terms...>());
        }
        BKFR_ECS_HOT Iterator& operator++() {
            advance();
            if (pos_ >= run_end_ || dense_[pos_].is_none() || *removal_count_ != removals_seen_ ||
                !accepts(slots_, views_, ticks_)) [[unlikely]] {
                settle();
            }
            return *this;
        }
        bool operator!=(End) const { return pos_ < end_; }
        bool operator==(End) const { return pos_ >= end_; }

    private:
        // Finds the next match at or after pos_, looking entities up where the run ended.
        BKFR_ECS_HOT void settle() {
            if (*removal_count_ != removals_seen_) {
                removals_seen_ = *removal_count_;
                run_end_ = pos_;
            }
            for (; pos_ < end_; advance()) {
                if ((pos_ < run_end_ ? !dense_[pos_].is_none() : look_up()) && accepts(slots_, views_, ticks_)) {
                    return;
                }
            }
        }
        // Steps to the next driver slot, and inside a run every term's slot with it.
        BKFR_ECS_HOT void advance() {
            ++pos_;
            if (pos_ < run_end_) {
                [&]<size_t... I>(std::index_sequence<I...>) BKFR_ECS_HOT_LAMBDA { (step_slot<I, Terms>(), ...); }
                (std::index_sequence_for<Terms...>());
            }
        }
        template <size_t I, typename Term>
        BKFR_ECS_HOT void step_slot() {
            // An excluded term has no slot; a run never holds an absent optional one.
            if constexpr (detail::TermTraits<Term>::presence != detail::Presence::Excluded) {
                ++slots_[I];
            }
        }
        // Looks the entity at pos_ up: false when it lacks a required term. A match starts a run
        // of one, longer when planning finds the storages lined up from here.
        BKFR_ECS_HOT bool look_up() {
            const Entity entity = dense_[pos_];
            if (entity.is_none()) {
                return false;
            }
            // The walk over all entities is a snapshot: skip those despawned since.
            if (driver_ == kNoDriver && !entities_->alive(entity)) {
                return false;
            }
            if (!match_presence(entity, driver_, pos_, views_, slots_)) {
                return false;
            }
            run_end_ = pos_ + 1;
            if (pos_ >= plan_from_) {
                const uint32_t length =
                    run_length(storages_, slots_, std::min(end_ - pos_, kRunLookahead), dense_ + pos_);
                run_end_ = pos_ + length;
                // Where the storages do not line up, planning at every entity would cost more
                // than the lookups it saves: try again a block later, twice as far each time
                // planning fails again.
                if (length > 1) {
                    plan_from_ = 0;
                    plan_gap_ = kRunBlock;
                } else {
                    plan_from_ = pos_ + plan_gap_;
                    plan_gap_ = std::min(plan_gap_ * 2, kRunLookahead);
                }
            }
            return true;
        }

        Views views_;
        Storages storages_;
        IterationHold hold_;
        const Entity* dense_;
        const EntityAllocator* entities_;
        const uint32_t* removal_count_;
        QueryTicks ticks_;
        size_t driver_;
        uint32_t end_;
        uint32_t removals_seen_;
        uint32_t plan_from_;             // no run is planned before this slot
        uint32_t plan_gap_ = kRunBlock;  // how far planning skips after it finds no run
        uint32_t pos_ = 0;
        uint32_t run_end_ = 0;  // slots before it, from pos_ on, lie in the planned run
        Slots slots_{};         // each term's slot for the entity at pos_ (kNoSlot: absent)
    };

    Iterator begin() const { return Iterator(*this); }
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
        const Views views = this->views();
        if (empty_ || !entities_->alive(entity) || !match_presence(entity, kNoDriver, 0, views, slots) ||
            !accepts(slots, views, ticks_)) {
            return std::nullopt;
        }
        return make_item(entity, slots, views, ticks_, std::index_sequence_for<Terms...>());
    }

    // Number of matches. Counting hands out nothing, so Mut terms mark nothing.
    size_t count() const {
        size_t n = 0;
        Slots slots{};
        const Views views = this->views();
        const Entity* entities = dense();
        const uint32_t end = end_slot();
        for (uint32_t pos = 0; pos < end; ++pos) {
            n += !entities[pos].is_none() && match_presence(entities[pos], driver_term_, pos, views, slots) &&
                 accepts(slots, views, ticks_);
        }
        return n;
    }
    bool empty() const { return begin() == end(); }

private:
    template <size_t... I>
    void choose_driver(std::index_sequence<I...>) {
        size_t best = SIZE_MAX;
        auto consider = [&](size_t term, const StorageBase* storage, detail::Presence presence) {
            if (presence != detail::Presence::Required) {
                return;
            }
            if (!storage) {
                empty_ = true;
            } else if (storage->size() < best) {
                best = storage->size();
                driver_ = storage;
                driver_term_ = term;
            }
        };
        (consider(I, std::get<I>(storages_), detail::TermTraits<Terms>::presence), ...);
        if (!empty_ && !driver_) {
            // No term narrows the set: walk every entity, dead indices as holes.
            const uint32_t end = entities_->index_bound();
            all_.reserve(end);
            for (uint32_t index = 0; index < end; ++index) {
                all_.push_back(entities_->at(index));
            }
        }
    }

    // Runs need one removal counter that every storage of the query counts in, as a world's do.
    void choose_removal_count() {
        bool shared = true;
        std::apply(
            [&](auto*... storage) {
                auto consider = [&](const StorageBase* each) {
                    if (!each) {
                        return;
                    }
                    if (removal_count_ == &kNoRemovals) {
                        removal_count_ = each->removal_count();
                    }
                    shared = shared && each->removal_count() == removal_count_;
                };
                (consider(storage), ...);
            },
            storages_);
        plans_runs_ = shared && driver_ != nullptr;
    }

    // How many slots from each term's slot on hold the same entities in every storage, one after
    // the other, as the driver holds them from `entities` on: at least one. Looks only about
    // `limit` slots ahead, so a long run in one storage is not walked again and again while
    // another storage keeps breaking runs short.
    [[gnu::noinline]] static uint32_t run_length(Storages storages, Slots slots, uint32_t limit,
                                                 const Entity* entities) {
        uint32_t length = limit;
        [&]<size_t... I>(std::index_sequence<I...>) {
            ((length = std::min(length, term_run<Terms>(std::get<I>(storages), slots[I], length))), ...);
        }
        (std::index_sequence_for<Terms...>());
        if (length > 1) {
            return length;
        }
        // The indices do not count up, yet the storages may hold the same entities in the same
        // order, as the survivors of many despawns do: compare the entities themselves, all
        // storages in step, so nothing is compared past the first difference. Holes at the same
        // places in every storage stay inside the run, which skips them.
        length = 0;
        const auto all_hold = [&]<size_t... I>(std::index_sequence<I...>) {
            return (term_holds<Terms>(std::get<I>(storages), slots[I], entities[length], length) && ...);
        };
        while (length < limit && all_hold(std::index_sequence_for<Terms...>())) {
            ++length;
        }
        return std::max(length, 1u);
    }
    // Whether the term's storage holds `entity` `offset` slots after the term's slot, a hole
    // where `entity` is none (for an excluded term: whether the entity is sure to lack it).
    template <typename Term>
    static bool term_holds(const StorageBase* storage, uint32_t slot, Entity entity, uint32_t offset) {
        if constexpr (detail::TermTraits<Term>::presence == detail::Presence::Excluded) {
            return !storage || storage->size() == 0;
        } else {
            return slot != kNoSlot && storage->holds_at(slot + offset, entity);
        }
    }
    template <typename Term>
    static uint32_t term_run(const StorageBase* storage, uint32_t slot, uint32_t limit) {
        if constexpr (detail::TermTraits<Term>::presence == detail::Presence::Excluded) {
            // Absence cannot be vouched for in bulk, except when nobody has the component.
            return !storage || storage->size() == 0 ? UINT32_MAX : 1;
        } else {
            return slot == kNoSlot ? 1 : storage->consecutive_from(slot, limit);
        }
    }

    Views views() const {
        return std::apply([](auto*... storage) { return Views(detail::TermView(storage)...); }, storages_);
    }
    // One past the last slot iteration walks, as the driver is now: a query made before
    // removals squeezed the driver's holes out still walks only what is there.
    uint32_t end_slot() const {
        return empty_ ? 0 : static_cast<uint32_t>(driver_ ? driver_->dense().size() : all_.size());
    }
    // The entities iteration walks, holes included.
    const Entity* dense() const { return driver_ ? driver_->dense().data() : all_.data(); }

    // Whether `entity` has every required term and none excluded, filling each term's slot.
    // `driver` is the term whose slot is `pos` (kNoDriver: look every term up).
    BKFR_ECS_HOT static bool match_presence(Entity entity, size_t driver, uint32_t pos, const Views& views,
                                            Slots& slots) {
        return [&]<size_t... I>(std::index_sequence<I...>) BKFR_ECS_HOT_LAMBDA {
            return (match_term<I, Terms>(entity, driver, pos, std::get<I>(views), slots) && ...);
        }
        (std::index_sequence_for<Terms...>());
    }

    template <size_t I, typename Term>
    BKFR_ECS_HOT static bool match_term(Entity entity, size_t driver, uint32_t pos, const detail::ViewOf<Term>& view,
                                        Slots& slots) {
        // A storage that does not exist has an empty index: every lookup gives kNoSlot.
        const uint32_t slot = driver == I ? pos : view.sparse.find(entity.index);
        slots[I] = slot;
        if constexpr (detail::TermTraits<Term>::presence == detail::Presence::Excluded) {
            return slot == kNoSlot;
        } else if constexpr (detail::TermTraits<Term>::presence == detail::Presence::Optional) {
            return true;
        } else {
            return slot != kNoSlot;
        }
    }

    // Whether the Added / Changed filters pass for an entity whose terms sit at `slots`.
    BKFR_ECS_HOT static bool accepts(const Slots& slots, const Views& views, const QueryTicks& ticks) {
        return [&]<size_t... I>(std::index_sequence<I...>) BKFR_ECS_HOT_LAMBDA {
            return (detail::TermTraits<Terms>::accept(std::get<I>(views), slots[I], ticks) && ...);
        }
        (std::index_sequence_for<Terms...>());
    }

    template <size_t... I>
    BKFR_ECS_HOT static Item make_item(Entity entity, const Slots& slots, const Views& views, const QueryTicks& ticks,
                                       std::index_sequence<I...>) {
        return std::tuple_cat(std::tuple<Entity>(entity),
                              detail::fetch_part<Terms>(std::get<I>(views), slots[I], ticks)...);
    }

    Storages storages_;
    const EntityAllocator* entities_;
    QueryTicks ticks_;
    const StorageBase* driver_ = nullptr;
    size_t driver_term_ = kNoDriver;
    bool empty_ = false;
    const uint32_t* removal_count_ = &kNoRemovals;
    bool plans_runs_ = false;
    std::vector<Entity> all_;  // filled only when no term requires a component
};

}  // namespace engine::ecs

#undef BKFR_ECS_HOT
#undef BKFR_ECS_HOT_LAMBDA
