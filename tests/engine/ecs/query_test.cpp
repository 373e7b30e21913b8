/*
 * Checks that queries over a world hand out the right entities, in the right order and with the
 * right values, even while the world changes under them. The first tests use five named entities
 * to tell the filters and term kinds apart. The later ones build large worlds in many storage
 * layouts and compare iteration with looking entities up one by one. Tests of change detection
 * share one order of calls: note the tick, advance it, make changes, then set the last run to the
 * noted tick before asking what changed. The rest remove components or entities in the middle of a
 * loop.
 */
#include "engine/ecs/query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/ecs/world.hpp"

namespace engine::ecs {
namespace {

struct Position {
    float x = 0;
};
struct Velocity {
    float dx = 0;
};
struct Frozen {};

// A small world where every combination the filters tell apart is present:
//   a: Position, Velocity   b: Position   c: Position, Velocity, Frozen   d: Velocity   e: Name only
class QueryTest : public ::testing::Test {
public:
    QueryTest() {
        a = world.spawn(Name{"a"}, Position{1}, Velocity{10});
        b = world.spawn(Name{"b"}, Position{2});
        c = world.spawn(Name{"c"}, Position{3}, Velocity{30}, Frozen{});
        d = world.spawn(Name{"d"}, Velocity{40});
        e = world.spawn(Name{"e"});
    }

    // Items start with the entity whatever the terms are, so one helper serves them all. The
    // entities need a Name, as the lookup is dereferenced unchecked.
    template <typename... Terms>
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& item : world.query<Terms...>()) {
            out.push_back(world.get<Name>(std::get<0>(item))->value);
        }
        return out;
    }

    World world;
    Entity a, b, c, d, e;
};

// One row of the filter table. The terms are template arguments and cannot be stored as data, so
// each row wraps its query in a function; the text only labels a failure.
struct FilterCase {
    std::string query;
    std::function<std::vector<std::string>(QueryTest&)> run;
    std::vector<std::string> expected;
};

TEST_F(QueryTest, FiltersSelectTheRightEntitiesInSpawnOrder) {
    using Names = std::vector<std::string>;
    // Rows with only Without or Opt require no component, so entities lacking the named one must
    // still turn up. With on a type that was never inserted matches nothing, and Without on such a
    // type excludes nothing.
    const std::vector<FilterCase> cases = {
        {"Position", [](QueryTest& t) { return t.names<Position>(); }, Names{"a", "b", "c"}},
        {"Position, Velocity", [](QueryTest& t) { return t.names<Position, Velocity>(); }, Names{"a", "c"}},
        {"Velocity, Without<Frozen>", [](QueryTest& t) { return t.names<Velocity, Without<Frozen>>(); },
         Names{"a", "d"}},
        {"Name, With<Frozen>", [](QueryTest& t) { return t.names<Name, With<Frozen>>(); }, Names{"c"}},
        {"Name, Without<Position>", [](QueryTest& t) { return t.names<Name, Without<Position>>(); }, Names{"d", "e"}},
        {"Without<Velocity> only", [](QueryTest& t) { return t.names<Without<Velocity>>(); }, Names{"b", "e"}},
        {"Opt<Position> only", [](QueryTest& t) { return t.names<Opt<Position>>(); }, Names{"a", "b", "c", "d", "e"}},
        {"never inserted type", [](QueryTest& t) { return t.names<Name, With<int>>(); }, Names{}},
        {"never inserted type excluded", [](QueryTest& t) { return t.names<Frozen, Without<int>>(); }, Names{"c"}},
    };
    for (const FilterCase& test : cases) {
        EXPECT_EQ(test.run(*this), test.expected) << test.query;
    }
}

TEST_F(QueryTest, StructuredBindingsGiveTheEntityAndTheValues) {
    std::vector<std::pair<Entity, float>> seen;
    for (auto [entity, position, velocity] : world.query<Position, Velocity>()) {
        seen.emplace_back(entity, position.x + velocity.dx);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<Entity, float>>{{a, 11}, {c, 33}}));
}

TEST_F(QueryTest, OptionalTermsAreNullWhenMissing) {
    std::vector<std::string> seen;
    for (auto [entity, name, velocity] : world.query<Name, Opt<Velocity>>()) {
        // The optional part is null when the entity has no Velocity, so it is tested before use: a
        // gives "a+10", b just "b".
        seen.push_back(name.value + (velocity ? "+" + std::to_string(int(velocity->dx)) : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a+10", "b", "c+30", "d+40", "e"}));
}

TEST_F(QueryTest, MutWritesThroughAndMarksOnlyWhatItHandsOut) {
    const Tick before = world.change_tick();
    // Without the advance, the writes below would carry the same tick as the spawns and could not
    // be told apart from them.
    world.advance_tick();
    for (auto [entity, position] : world.query<Mut<Position>, Without<Frozen>>()) {
        position.x *= 100;
    }
    world.set_last_run(before);
    EXPECT_EQ(world.get<Position>(a)->x, 100);
    EXPECT_EQ(world.get<Position>(c)->x, 3);
    // c has a Position too, but the Frozen filter kept it out of the loop, so it must not be
    // marked.
    EXPECT_EQ(names<Changed<Position>>(), (std::vector<std::string>{"a", "b"}));
    // Reading through plain terms and counting mark nothing.
    const Tick after = world.change_tick();
    world.advance_tick();
    for (auto [entity, position] : world.query<Position>()) {
        (void)position;
    }
    // a, c and d have a Velocity. Counting goes through a Mut term yet hands out no value, so the
    // Changed check below must find nothing.
    EXPECT_EQ((world.query<Mut<Velocity>>().count()), 3u);
    world.set_last_run(after);
    EXPECT_TRUE((names<Changed<Position>>().empty()));
    EXPECT_TRUE((names<Changed<Velocity>>().empty()));
}

TEST_F(QueryTest, AddedAndChangedAreJudgedAgainstTheLastRun) {
    const Tick last_run = world.change_tick();
    world.advance_tick();
    world.insert(b, Velocity{20});
    world.get_mut<Velocity>(d)->dx = 41;
    world.set_last_run(last_run);
    EXPECT_EQ((names<Name, Added<Velocity>>()), (std::vector<std::string>{"b"}));
    // An insert counts as a change as well, so b is listed along with d. d comes first because its
    // Velocity was there before b got one: the order is that of the Velocity storage, not of
    // spawning.
    EXPECT_EQ((names<Name, Changed<Velocity>>()), (std::vector<std::string>{"d", "b"}));
    // With the last run at 0, the Velocity values from the fixture count as added too.
    world.set_last_run(0);
    EXPECT_EQ((names<Name, Added<Velocity>>()), (std::vector<std::string>{"a", "c", "d", "b"}));
}

TEST_F(QueryTest, SingleGivesTheOnlyMatchOrNone) {
    const auto frozen = world.query<Position, With<Frozen>>().single();
    ASSERT_TRUE(frozen.has_value());
    EXPECT_EQ(std::get<0>(*frozen), c);
    EXPECT_EQ(std::get<1>(*frozen).x, 3);
    // Three entities match here and none in the next line; both cases give no value.
    EXPECT_FALSE(world.query<Position>().single().has_value());
    EXPECT_FALSE((world.query<Position, With<int>>().single().has_value()));
}

TEST_F(QueryTest, GetChecksOneEntityAgainstEveryTerm) {
    auto query = world.query<Position, Without<Frozen>>();
    EXPECT_TRUE(query.get(a).has_value());
    // c fails on the excluded Frozen, d on the missing Position.
    EXPECT_FALSE(query.get(c).has_value());
    EXPECT_FALSE(query.get(d).has_value());
    world.despawn(a);
    EXPECT_FALSE(world.query<Position>().get(a).has_value());
}

TEST_F(QueryTest, RemovingTheCurrentEntityWhileIteratingIsSafe) {
    std::vector<Entity> visited;
    for (auto [entity, position] : world.query<Position>()) {
        visited.push_back(entity);
        // Takes away the very component the loop is walking; b and c must still be reached.
        world.remove<Position>(entity);
    }
    EXPECT_EQ(visited, (std::vector<Entity>{a, b, c}));
    EXPECT_TRUE(world.query<Position>().empty());
}

TEST_F(QueryTest, EntitiesRemovedAheadOfTheIterationAreNotHandedOut) {
    std::vector<Entity> visited;
    for (auto [entity, velocity] : world.query<Velocity>()) {
        visited.push_back(entity);
        // The first visit strips all three holders, so c and d, still ahead, must be skipped. The
        // loop body therefore runs once.
        for (Entity holder : {a, c, d}) {
            world.remove<Velocity>(holder);
        }
    }
    EXPECT_EQ(visited, (std::vector<Entity>{a}));

    visited.clear();
    // An optional term requires nothing, so this walks the entities themselves. d is despawned on
    // the first visit and must not turn up later; b and e show that the walk goes on around it.
    for (auto [entity, name] : world.query<Opt<Name>>()) {
        visited.push_back(entity);
        world.despawn(d);
    }
    EXPECT_EQ(visited, (std::vector<Entity>{a, b, c, e}));
}

// ---- large worlds: iteration plans runs over many storage blocks ----

constexpr int kMany = 5 * int(kRunBlock) + 9;

// The storage a query walks: the smallest required one, the earlier term on a tie.
const StorageBase& driver_of(const StorageBase* first, const StorageBase* second) {
    // The comparison is strict, so equal sizes keep the first storage. Callers pass the storages
    // in the order of the query's terms for that reason.
    return second && second->size() < first->size() ? *second : *first;
}

// Optional parts are pointers already and are taken as they are, null included; for other parts
// the address of the value is taken.
template <typename T>
const void* address_of(const T& part) {
    if constexpr (std::is_pointer_v<T>) {
        return part;
    } else {
        return &part;
    }
}

// An item as the entity and where each of its values lives.
template <typename Item>
std::pair<Entity, std::vector<const void*>> located(const Item& item) {
    // Addresses are compared rather than values, because values may be equal: one layout gives
    // each entity Velocity{1}, and there a value paired with the wrong entity would go unnoticed.
    return std::apply(
        [](Entity entity, const auto&... part) {
            return std::make_pair(entity, std::vector<const void*>{address_of(part)...});
        },
        item);
}

// Iteration must hand out exactly what looking each entity up gives, in the driver's order.
template <typename... Terms>
void expect_iteration_matches_lookups(World& world, const StorageBase& driver, const std::string& what) {
    auto query = world.query<Terms...>();
    std::vector<std::pair<Entity, std::vector<const void*>>> expected;
    for (Entity entity : driver.dense()) {
        // The dense list can hold none entries, the holes left by removals; they are skipped
        // before the lookup.
        if (auto item = entity.is_none() ? std::nullopt : query.get(entity)) {
            expected.push_back(located(*item));
        }
    }
    std::vector<std::pair<Entity, std::vector<const void*>>> seen;
    for (const auto& item : query) {
        seen.push_back(located(item));
    }
    // Comparing the sizes on their own makes a failure show two numbers; the full comparison only
    // says true or false.
    EXPECT_EQ(seen.size(), expected.size()) << what;
    EXPECT_TRUE(seen == expected) << what;
}

void spawn_pairs(World& world, int count) {
    for (int i = 0; i < count; ++i) {
        world.spawn(Position{float(i)}, Velocity{float(i) * 10});
    }
}

std::vector<Entity> spawn_positions(World& world, int count) {
    std::vector<Entity> spawned;
    for (int i = 0; i < count; ++i) {
        spawned.push_back(world.spawn(Position{float(i)}));
    }
    return spawned;
}

// Despawns the given share of `count` pairs, in a fixed random order.
void despawn_at_random(World& w, int count, int per_thousand) {
    std::vector<Entity> doomed;
    // index_bound is the end of the index range, not the number of living entities.
    for (uint32_t index = 0; index < w.entities().index_bound(); ++index) {
        doomed.push_back(w.entities().at(index));
    }
    std::shuffle(doomed.begin(), doomed.end(), std::mt19937(5));
    // Multiplying before dividing keeps the share exact in whole numbers: 2000 pairs at 150 per
    // thousand give 300, while 150 / 1000 alone would be 0. The fixed seed makes each run pick the
    // same entities.
    doomed.resize(size_t(count) * per_thousand / 1000);
    for (Entity e : doomed) {
        w.despawn(e);
    }
}

// The ways spawning, removal and index reuse leave two storages lined up or not.
struct Layout {
    std::string name;
    std::function<void(World&)> build;
};

const std::vector<Layout>& layouts() {
    // Built on the first call, so the list is ready whenever the test registration below asks for
    // its size, without depending on the order in which globals are set up.
    static const std::vector<Layout> all = {
        {"SpawnedTogether", [](World& w) { spawn_pairs(w, kMany); }},
        {"VelocitySlotsShifted",
         [](World& w) {
             // Five entities with just a Velocity come first, so a pair's Velocity sits five slots
             // after its Position: the first pair has slots 0 and 5.
             for (int i = 0; i < 5; ++i) {
                 w.spawn(Velocity{});
             }
             spawn_pairs(w, kMany);
         }},
        {"PositionSlotsShiftedByPartOfABlock",
         [](World& w) {
             // The opposite shift: the first pair has Position slot 100 and Velocity slot 0.
             spawn_positions(w, 100);
             spawn_pairs(w, kMany);
         }},
        {"VelocityInsertedInReverse",
         [](World& w) {
             const std::vector<Entity> spawned = spawn_positions(w, kMany);
             // Going forward through the positions means going backward through the velocities, so
             // neighbours in one storage are never in the same order in the other.
             for (auto it = spawned.rbegin(); it != spawned.rend(); ++it) {
                 w.insert(*it, Velocity{1});
             }
         }},
        {"EverySeventhLacksVelocity",
         [](World& w) {
             for (int i = 0; i < kMany; ++i) {
                 const Entity e = w.spawn(Position{float(i)});
                 // Each gap moves the two storages one slot further apart. Entities 0 and 7 have
                 // no Velocity, so entity 8 has Position slot 8 but Velocity slot 6.
                 if (i % 7 != 0) {
                     w.insert(e, Velocity{float(i)});
                 }
             }
         }},
        {"InterleavedWithPositionOnly",
         [](World& w) {
             for (int i = 0; i < kMany; ++i) {
                 // Pair i ends up in Position slot 2i + 1 and Velocity slot i, so no two pairs lie
                 // side by side among the positions.
                 w.spawn(Position{});
                 w.spawn(Position{float(i)}, Velocity{float(i)});
             }
         }},
        {"HolesFromRemovalsAndDespawns",
         [](World& w) {
             spawn_pairs(w, kMany);
             for (uint32_t index = 0; index < uint32_t(kMany); ++index) {
                 const Entity e = w.entities().at(index);
                 // Indices 3 and 14 lose their Velocity, 5 and 18 are despawned. An index that
                 // fits both, such as 135, only loses its Velocity.
                 if (index % 11 == 3) {
                     w.remove<Velocity>(e);
                 } else if (index % 13 == 5) {
                     w.despawn(e);
                 }
             }
         }},
        {"HolesSqueezedOut",
         [](World& w) {
             spawn_pairs(w, kMany);
             for (uint32_t index = 0; index < uint32_t(kMany); ++index) {
                 // Only one pair in four survives, enough removal for the storages to close their
                 // holes; the 70 new pairs then go in after that.
                 if (index % 4 != 0) {
                     w.despawn(w.entities().at(index));
                 }
             }
             spawn_pairs(w, 70);
         }},
        {"IndicesReused",
         [](World& w) {
             spawn_pairs(w, kMany);
             // Frees 100 indices and then spawns 130 pairs, so even if each freed index is taken
             // again, 30 pairs need new ones.
             for (uint32_t index = 50; index < 150; ++index) {
                 w.despawn(w.entities().at(index));
             }
             spawn_pairs(w, 130);
         }},
        {"SomeFrozen",
         [](World& w) {
             for (int i = 0; i < kMany; ++i) {
                 const Entity e = w.spawn(Position{float(i)}, Velocity{float(i)});
                 if (i % 5 == 0) {
                     w.insert(e, Frozen{});
                 }
             }
         }},
        {"SurvivorsOfRandomDespawns",
         [](World& w) {
             spawn_pairs(w, 8 * kMany);
             despawn_at_random(w, 8 * kMany, 900);
         }},
        {"HolesLeftByAFewRandomDespawns",
         [](World& w) {
             spawn_pairs(w, 8 * kMany);
             despawn_at_random(w, 8 * kMany, 150);
         }},
        {"AllThawed",
         [](World& w) {
             spawn_pairs(w, kMany);
             const Entity e = w.entities().at(17);
             // Leaves a Frozen storage that exists but holds no entity, a different case for
             // Without<Frozen> than a type that was never inserted.
             w.insert(e, Frozen{});
             w.remove<Frozen>(e);
         }},
    };
    return all;
}

// The parameter is an index into layouts(), from which both the world and the readable test name
// are taken.
class QueryRunsTest : public ::testing::TestWithParam<size_t> {};

TEST_P(QueryRunsTest, IterationHandsOutWhatLookupsFind) {
    World world;
    layouts()[GetParam()].build(world);
    const Tick before = world.change_tick();
    world.advance_tick();
    // Marks one index in three, so the Changed<Velocity> query below meets both matches and misses
    // within a block. Indices with no living entity are skipped.
    for (uint32_t index = 0; index < world.entities().index_bound(); index += 3) {
        if (const Entity e = world.entities().at(index); !e.is_none()) {
            world.mark_changed<Velocity>(e);
        }
    }
    world.set_last_run(before);

    const StorageBase* positions = world.storage<Position>();
    const StorageBase* velocities = world.storage<Velocity>();
    expect_iteration_matches_lookups<Mut<Position>, Velocity>(world, driver_of(positions, velocities),
                                                              "Mut<Position>, Velocity");
    // The same two components in the other order: when the storages are equally large, the walk
    // must now follow the velocities.
    expect_iteration_matches_lookups<Velocity, Position>(world, driver_of(velocities, positions), "Velocity, Position");
    // An optional term cannot narrow the walk, so positions drive it even when there are fewer
    // velocities.
    expect_iteration_matches_lookups<Position, Opt<Velocity>>(world, *positions, "Position, Opt<Velocity>");
    expect_iteration_matches_lookups<Velocity, Without<Frozen>>(world, *velocities, "Velocity, Without<Frozen>");
    // Changed<Velocity> also requires a Velocity, so the smaller of the two storages drives here,
    // as it does for a plain term.
    expect_iteration_matches_lookups<Position, Changed<Velocity>>(world, driver_of(positions, velocities),
                                                                  "Position, Changed<Velocity>");
}

// Range leaves out its end, so the indices run from 0 to size() - 1 and a new entry in layouts()
// is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Layouts, QueryRunsTest, ::testing::Range(size_t{0}, layouts().size()),
                         [](const auto& info) { return layouts()[info.param].name; });

// A large world in which both storages line up: spawned[i] has Position and Velocity i, so the
// expected numbers below can be read off the index.
class QueryRunsWorld : public ::testing::Test {
public:
    QueryRunsWorld() {
        for (int i = 0; i < kMany; ++i) {
            spawned.push_back(world.spawn(Position{float(i)}, Velocity{float(i)}));
        }
    }

    World world;
    std::vector<Entity> spawned;
};

TEST_F(QueryRunsWorld, MutMarksOnlyWhatWasHandedOutWhenTheLoopStopsEarly) {
    const Tick before = world.change_tick();
    world.advance_tick();
    std::vector<Entity> handed_out;
    for (auto [entity, position, velocity] : world.query<Mut<Position>, Velocity>()) {
        handed_out.push_back(entity);
        position.x += velocity.dx;
        // Stops partway, after items 0 to 99. Whatever iteration had planned beyond that must stay
        // unmarked.
        if (handed_out.size() == 100) {
            break;
        }
    }
    world.set_last_run(before);
    std::vector<Entity> changed;
    for (auto [entity] : world.query<Changed<Position>>()) {
        changed.push_back(entity);
    }
    EXPECT_EQ(changed, handed_out);
    // Item 99 was the last one handed out: 99 + 99 = 198. Item 100 still has its first value.
    EXPECT_EQ(world.get<Position>(spawned[99])->x, 198);
    EXPECT_EQ(world.get<Position>(spawned[100])->x, 100);
}

TEST_F(QueryRunsWorld, RemovalsAheadEndTheRunEvenForNestedLoops) {
    std::vector<Entity> expected;
    for (int i = 0; i < kMany; ++i) {
        // 11, 12 and 200 go while the outer loop is at 10, and 41 goes in the inner loop started
        // at 30. All four are still ahead of the outer loop at that moment.
        if (i != 11 && i != 12 && i != 41 && i != 200) {
            expected.push_back(spawned[i]);
        }
    }
    std::vector<Entity> visited;
    for (auto [entity, position, velocity] : world.query<Mut<Position>, Velocity>()) {
        visited.push_back(entity);
        if (entity == spawned[10]) {
            world.remove<Velocity>(spawned[11]);
            world.despawn(spawned[12]);
            world.remove<Position>(spawned[200]);
        }
        if (entity == spawned[30]) {
            // This loop starts again from the first entity while the outer one is halfway through
            // its own walk. The removal at 40 must be noticed by both.
            for (auto [inner, inner_velocity] : world.query<Velocity>()) {
                EXPECT_NE(inner, spawned[41]);
                if (inner == spawned[40]) {
                    world.remove<Velocity>(spawned[41]);
                }
            }
        }
    }
    EXPECT_EQ(visited, expected);
}

// Removals squeeze the holes out of a storage unless an iteration walks it: then they wait until
// it has ended, and a query made before still walks only what is left.
TEST_F(QueryRunsWorld, HolesAreSqueezedOutAfterIterationsEnd) {
    const StorageBase& positions = *world.storage<Position>();
    auto made_before = world.query<Position>();
    std::vector<Entity> visited;
    for (auto [entity, position] : world.query<Position>()) {
        visited.push_back(entity);
        if (entity == spawned[0]) {
            for (int i = 1; i < kMany; ++i) {
                if (i % 4 != 0) {
                    world.despawn(spawned[i]);
                }
            }
            // Three quarters of the entities are gone, yet the list keeps its full length: moving
            // entries now would pull slots away from under the running loop.
            EXPECT_EQ(positions.dense().size(), size_t(kMany));
        }
    }
    std::vector<Entity> expected;
    for (int i = 0; i < kMany; i += 4) {
        expected.push_back(spawned[i]);
    }
    EXPECT_EQ(visited, expected);

    // No loop is running now, so this removal may close the holes at once. spawned[4] is the
    // second survivor, after spawned[0], hence the erase at position 1.
    world.despawn(spawned[4]);
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(positions.dense().size(), expected.size());
    visited.clear();
    // This query dates from before the removals and the squeezing, so it must not rely on the
    // length or slots the storage had then.
    for (auto [entity, position] : made_before) {
        visited.push_back(entity);
    }
    EXPECT_EQ(visited, expected);
}

// One read per entity tells an iteration that nothing was removed anywhere in the world.
TEST_F(QueryRunsWorld, StoragesOfOneWorldCountRemovalsTogether) {
    // Creates the Frozen storage, so that there is a third counter to compare.
    world.insert(spawned[0], Frozen{});
    const uint32_t* count = world.storage<Position>()->removal_count();
    // The pointers are compared, not the numbers: equal pointers mean one counter shared by the
    // storages.
    EXPECT_EQ(world.storage<Velocity>()->removal_count(), count);
    EXPECT_EQ(world.storage<Frozen>()->removal_count(), count);
    const uint32_t before = *count;
    world.remove<Frozen>(spawned[0]);
    EXPECT_EQ(*count, before + 1);
}

// Storages outside a world count removals each on their own: a query over such storages
// cannot watch them all with one read, so it looks every entity up instead of planning runs.
TEST(QueryOverLooseStorages, RemovalsAheadInAnyStorageAreSeen) {
    EntityAllocator entities;
    SparseSet<Position> positions;
    SparseSet<Velocity> velocities;
    std::vector<Entity> spawned;
    for (int i = 0; i < kMany; ++i) {
        // Each entity goes into both storages in the same order, so nothing but the removal below
        // can tell the two apart.
        spawned.push_back(entities.allocate());
        positions.insert(spawned.back(), Position{float(i)}, 1);
        velocities.insert(spawned.back(), Velocity{float(i)}, 1);
    }
    Query<Mut<Position>, Velocity> query(std::make_tuple(&positions, &velocities), &entities, QueryTicks{0, 2});
    std::vector<Entity> visited;
    for (auto [entity, position, velocity] : query) {
        visited.push_back(entity);
        if (entity == spawned[10]) {
            // The entity stays alive and keeps its Position; only velocities knows of the removal.
            // A check of the first storage alone would still hand it out.
            velocities.remove(spawned[11]);
        }
    }
    EXPECT_EQ(visited.size(), size_t(kMany) - 1);
    EXPECT_TRUE(std::find(visited.begin(), visited.end(), spawned[11]) == visited.end());
}

}  // namespace
}  // namespace engine::ecs
