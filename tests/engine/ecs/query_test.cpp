#include "engine/ecs/query.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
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

struct FilterCase {
    std::string query;
    std::function<std::vector<std::string>(QueryTest&)> run;
    std::vector<std::string> expected;
};

TEST_F(QueryTest, FiltersSelectTheRightEntitiesInSpawnOrder) {
    using Names = std::vector<std::string>;
    const std::vector<FilterCase> cases = {
        {"Position", [](QueryTest& t) { return t.names<Position>(); }, Names{"a", "b", "c"}},
        {"Position, Velocity", [](QueryTest& t) { return t.names<Position, Velocity>(); }, Names{"a", "c"}},
        {"Velocity, Without<Frozen>", [](QueryTest& t) { return t.names<Velocity, Without<Frozen>>(); },
         Names{"a", "d"}},
        {"Name, With<Frozen>", [](QueryTest& t) { return t.names<Name, With<Frozen>>(); }, Names{"c"}},
        {"Name, Without<Position>", [](QueryTest& t) { return t.names<Name, Without<Position>>(); },
         Names{"d", "e"}},
        {"Without<Velocity> only", [](QueryTest& t) { return t.names<Without<Velocity>>(); },
         Names{"b", "e"}},
        {"Opt<Position> only", [](QueryTest& t) { return t.names<Opt<Position>>(); },
         Names{"a", "b", "c", "d", "e"}},
        {"never inserted type", [](QueryTest& t) { return t.names<Name, With<int>>(); }, Names{}},
        {"never inserted type excluded", [](QueryTest& t) { return t.names<Frozen, Without<int>>(); },
         Names{"c"}},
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
        seen.push_back(name.value + (velocity ? "+" + std::to_string(int(velocity->dx)) : ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a+10", "b", "c+30", "d+40", "e"}));
}

TEST_F(QueryTest, MutWritesThroughAndMarksOnlyWhatItHandsOut) {
    const Tick before = world.change_tick();
    world.advance_tick();
    for (auto [entity, position] : world.query<Mut<Position>, Without<Frozen>>()) {
        position.x *= 100;
    }
    world.set_last_run(before);
    EXPECT_EQ(world.get<Position>(a)->x, 100);
    EXPECT_EQ(world.get<Position>(c)->x, 3);
    EXPECT_EQ(names<Changed<Position>>(), (std::vector<std::string>{"a", "b"}));
    // Reading through plain terms and counting mark nothing.
    const Tick after = world.change_tick();
    world.advance_tick();
    for (auto [entity, position] : world.query<Position>()) {
        (void)position;
    }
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
    EXPECT_EQ((names<Name, Changed<Velocity>>()), (std::vector<std::string>{"d", "b"}));
    world.set_last_run(0);
    EXPECT_EQ((names<Name, Added<Velocity>>()), (std::vector<std::string>{"a", "c", "d", "b"}));
}

TEST_F(QueryTest, SingleGivesTheOnlyMatchOrNone) {
    const auto frozen = world.query<Position, With<Frozen>>().single();
    ASSERT_TRUE(frozen.has_value());
    EXPECT_EQ(std::get<0>(*frozen), c);
    EXPECT_EQ(std::get<1>(*frozen).x, 3);
    EXPECT_FALSE(world.query<Position>().single().has_value());
    EXPECT_FALSE((world.query<Position, With<int>>().single().has_value()));
}

TEST_F(QueryTest, GetChecksOneEntityAgainstEveryTerm) {
    auto query = world.query<Position, Without<Frozen>>();
    EXPECT_TRUE(query.get(a).has_value());
    EXPECT_FALSE(query.get(c).has_value());
    EXPECT_FALSE(query.get(d).has_value());
    world.despawn(a);
    EXPECT_FALSE(world.query<Position>().get(a).has_value());
}

TEST_F(QueryTest, RemovingTheCurrentEntityWhileIteratingIsSafe) {
    std::vector<Entity> visited;
    for (auto [entity, position] : world.query<Position>()) {
        visited.push_back(entity);
        world.remove<Position>(entity);
    }
    EXPECT_EQ(visited, (std::vector<Entity>{a, b, c}));
    EXPECT_TRUE(world.query<Position>().empty());
}

TEST_F(QueryTest, EntitiesRemovedAheadOfTheIterationAreNotHandedOut) {
    std::vector<Entity> visited;
    for (auto [entity, velocity] : world.query<Velocity>()) {
        visited.push_back(entity);
        for (Entity holder : {a, c, d}) {
            world.remove<Velocity>(holder);
        }
    }
    EXPECT_EQ(visited, (std::vector<Entity>{a}));

    visited.clear();
    for (auto [entity, name] : world.query<Opt<Name>>()) {
        visited.push_back(entity);
        world.despawn(d);
    }
    EXPECT_EQ(visited, (std::vector<Entity>{a, b, c, e}));
}

}  // namespace
}  // namespace engine::ecs
