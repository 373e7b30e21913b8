/*
 * Checks the parent and child links of a world: walking them, changing them, refusing bad ones and
 * cleaning up after despawns. The fixture builds one small tree plus a lone entity, each with a
 * Name, so that expectations can be written as lists of names. A link has two sides, ChildOf on
 * the child and Children on the parent, and the tests change one side and then look at the other.
 * Refused links must leave the earlier ones as they were.
 */
#include "engine/ecs/hierarchy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.hpp"
#include "engine/ecs/world.hpp"

namespace engine::ecs {
namespace {

// root
// ├── a
// │   ├── a1
// │   └── a2
// │       └── a2x
// └── b
//     └── b1
class HierarchyTest : public ::testing::Test {
protected:
    HierarchyTest() {
        root = named("root");
        a = child_of(root, "a");
        // Entities are spawned level by level, so spawn order matches the breadth-first walk but
        // not the depth-first one. A depth-first walk that merely followed ids would give the
        // wrong list.
        b = child_of(root, "b");
        a1 = child_of(a, "a1");
        a2 = child_of(a, "a2");
        b1 = child_of(b, "b1");
        a2x = child_of(a2, "a2x");
        other = named("other");
    }

    Entity named(const std::string& name) { return world.spawn(Name{name}); }
    Entity child_of(Entity parent, const std::string& name) {
        const Entity child = named(name);
        // EXPECT rather than ASSERT: the fixture goes on after a failed link, and child is
        // returned either way.
        EXPECT_TRUE(world.add_child(parent, child));
        return child;
    }
    std::vector<std::string> names(const std::vector<Entity>& entities) const {
        std::vector<std::string> out;
        for (Entity e : entities) {
            out.push_back(world.get<Name>(e)->value);
        }
        return out;
    }
    std::vector<std::string> children_of(Entity e) const {
        auto span = world.children(e);
        return names(std::vector<Entity>(span.begin(), span.end()));
    }

    World world;
    Entity root, a, b, a1, a2, a2x, b1, other;
};

using Names = std::vector<std::string>;

TEST_F(HierarchyTest, WalksVisitInTheirOrders) {
    EXPECT_EQ(names(descendants_breadth_first(world, root)), (Names{"a", "b", "a1", "a2", "b1", "a2x"}));
    EXPECT_EQ(names(descendants_depth_first(world, root)), (Names{"a", "a1", "a2", "a2x", "b", "b1"}));
    EXPECT_EQ(names(ancestors(world, a2x)), (Names{"a2", "a", "root"}));
    EXPECT_TRUE(ancestors(world, root).empty());
    EXPECT_EQ(names(roots(world)), (Names{"root", "other"}));
    EXPECT_TRUE(is_descendant_of(world, a2x, root));
    EXPECT_FALSE(is_descendant_of(world, root, a2x));
}

TEST_F(HierarchyTest, ReparentingMovesTheChildToTheEndOfItsNewParent) {
    EXPECT_TRUE(world.set_parent(a1, b));
    EXPECT_EQ(children_of(a), (Names{"a2"}));
    EXPECT_EQ(children_of(b), (Names{"b1", "a1"}));
    EXPECT_EQ(world.parent(a1), b);
    // Adding a child to the parent it already has keeps its place.
    EXPECT_TRUE(world.add_child(b, b1));
    EXPECT_EQ(children_of(b), (Names{"b1", "a1"}));
}

TEST_F(HierarchyTest, RemovingTheLastChildDropsChildrenAndTheChildBecomesARoot) {
    EXPECT_TRUE(world.remove_parent(b1));
    EXPECT_FALSE(world.has<Children>(b));
    EXPECT_FALSE(world.parent(b1).has_value());
    // b1 stands between root and other, where it was spawned, not at the end as the newest root.
    EXPECT_EQ(names(roots(world)), (Names{"root", "b1", "other"}));
    // b1 has no parent any more, so a second removal changes nothing and reports false.
    EXPECT_FALSE(world.remove_parent(b1));
}

TEST_F(HierarchyTest, InsertingAndRemovingChildOfGoThroughTheHierarchy) {
    // Inserting the component directly must also update Children on a2, just as add_child would,
    // or the two sides would disagree.
    world.insert(other, ChildOf{a2});
    EXPECT_EQ(children_of(a2), (Names{"a2x", "other"}));
    EXPECT_TRUE(world.remove<ChildOf>(a2x));
    EXPECT_EQ(children_of(a2), (Names{"other"}));
}

TEST_F(HierarchyTest, CyclesAreRefusedAndLogged) {
    log::Capture capture;
    // root is already above a2x through a and a2, so this link would close a loop. Linking a to
    // itself is the shortest such loop.
    EXPECT_FALSE(world.add_child(a2x, root));
    EXPECT_FALSE(world.add_child(a, a));
    EXPECT_TRUE(capture.contains(log::Level::err, "cycle"));
    EXPECT_EQ(world.parent(a), root);
    EXPECT_EQ(names(roots(world)), (Names{"root", "other"}));
}

TEST_F(HierarchyTest, DespawningOneEntityOrphansItsChildrenAndLeavesItsParent) {
    EXPECT_TRUE(world.despawn(a));
    EXPECT_EQ(children_of(root), (Names{"b"}));
    EXPECT_FALSE(world.parent(a1).has_value());
    EXPECT_EQ(names(roots(world)), (Names{"root", "a1", "a2", "other"}));
    // The despawn cuts only the direct links of a; a2 becomes a root and keeps its own child.
    EXPECT_EQ(children_of(a2), (Names{"a2x"}));
}

TEST_F(HierarchyTest, RecursiveDespawnTakesTheWholeSubtree) {
    EXPECT_TRUE(world.despawn_recursive(a));
    for (Entity gone : {a, a1, a2, a2x}) {
        EXPECT_FALSE(world.alive(gone));
    }
    EXPECT_EQ(children_of(root), (Names{"b"}));
    // Eight entities less the four of the subtree leaves root, b, b1 and other.
    EXPECT_EQ(world.entity_count(), 4u);
    EXPECT_TRUE(world.despawn_recursive(root));
    EXPECT_EQ(names(roots(world)), (Names{"other"}));
    // The survivor, other, was never linked, so a ChildOf or Children found here would be a
    // leftover of the despawned tree.
    EXPECT_TRUE(world.query<ChildOf>().empty());
    EXPECT_TRUE(world.query<Children>().empty());
}

TEST_F(HierarchyTest, LinksToDeadEntitiesAreRefused) {
    world.despawn(other);
    log::Capture capture;
    EXPECT_FALSE(world.add_child(other, a));
    EXPECT_FALSE(world.add_child(a, other));
    // One warning for the dead parent and one for the dead child.
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 2u);
    EXPECT_EQ(world.parent(a), root);
}

}  // namespace
}  // namespace engine::ecs
