/*
 * Runs the math plugin inside a real App and checks the GlobalTransform values that a frame leaves
 * behind. Tests build parent and child trees with the fixture's helpers, call `frame()`, and
 * compare the stored matrices with `compute_global_transform` or with a product of local matrices.
 * A recording system lists the entities rewritten in the latest frame, which shows that unchanged
 * trees are left alone. Stored placements are only up to date after a frame, so edits and link
 * changes have to come before the `frame()` whose result is checked.
 */
#include "engine/math/propagate.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include "engine/app/app.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/visibility.hpp"

namespace {

using engine::app::App;
using engine::ecs::Entity;
using engine::ecs::World;
using engine::math::compute_global_transform;
using engine::math::GlobalTransform;
using engine::math::Transform;

// A transform that moves, turns and scales non-uniformly, so wrong multiplication order shows.
Transform step_transform(float x) {
    Transform transform = Transform::from_translation({x, 1.0f, 0.0f});
    transform.rotation = glm::angleAxis(0.3f, glm::vec3(0, 1, 0));
    transform.scale = {1.0f, 1.5f, 0.5f};
    return transform;
}

class TransformPropagation : public ::testing::Test {
protected:
    // The recorder is ordered after the transform set, so it sees the writes of the same frame. It
    // clears the list first; without that, entities from earlier frames would pile up and a quiet
    // frame could not be told from a busy one.
    TransformPropagation() {
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_systems<engine::app::PostUpdate>(engine::app::system("record_rewrites", [this](engine::Sys& sys) {
                                                     rewritten.clear();
                                                     for (auto [entity] :
                                                          sys.query<engine::ecs::Changed<GlobalTransform>>()) {
                                                         rewritten.push_back(entity);
                                                     }
                                                 }).after(engine::math::TransformSystems{}));
    }

    World& world() { return app.world(); }
    void frame() { app.update_with_delta(1.0 / 60.0); }

    // The GlobalTransform starts as a default value and means nothing until the next frame fills
    // it in. The link is made after the spawn because `add_child` needs both ids.
    Entity spawn(const Transform& local, Entity parent = Entity::none()) {
        const Entity entity = world().spawn(local, GlobalTransform{});
        if (!parent.is_none()) {
            world().add_child(parent, entity);
        }
        return entity;
    }

    // A chain of `length` entities, each a child of the one before.
    std::vector<Entity> chain(size_t length, Entity parent = Entity::none()) {
        // `parent` doubles as the tail of the chain: each new entity hangs under it and then
        // replaces it. With length 3 and no parent given, the result is root, child, grandchild,
        // in that order.
        std::vector<Entity> entities;
        for (size_t i = 0; i < length; ++i) {
            parent = spawn(step_transform(static_cast<float>(i % 7)), parent);
            entities.push_back(parent);
        }
        return entities;
    }

    // The entity must be alive and have a GlobalTransform, since the pointer is used without a
    // check.
    const glm::mat4& global(Entity entity) { return world().get<GlobalTransform>(entity)->matrix; }

    // Propagated values must equal the on-demand computation, bit for bit.
    void expect_propagated(const std::vector<Entity>& entities) {
        for (Entity entity : entities) {
            EXPECT_EQ(global(entity), compute_global_transform(world(), entity).matrix) << "entity " << entity.index;
        }
    }

    App app;
    // Entities whose GlobalTransform was written in the latest frame, in storage order.
    std::vector<Entity> rewritten;
};

TEST_F(TransformPropagation, DeepChainIsPlacedThroughEveryLevel) {
    const std::vector<Entity> entities = chain(40);
    frame();
    expect_propagated(entities);
    // Multiplies from the root down, each child on the right of its ancestors. Float products
    // depend on grouping, so this must match the order propagation uses for the exact comparison
    // below to hold.
    glm::mat4 expected(1.0f);
    for (Entity entity : entities) {
        expected = expected * world().get<Transform>(entity)->compute_matrix();
    }
    EXPECT_EQ(global(entities.back()), expected);
}

// Propagation walks without recursion: a very deep scene must not exhaust the stack.
TEST_F(TransformPropagation, VeryDeepChainDoesNotOverflow) {
    // Built from the leaf up, so each link's cycle check has no ancestors to walk.
    const Entity leaf = spawn(Transform::from_translation({0.0f, 0.0f, -1.0f}));
    // Each pass puts a new parent above the current top. The leaf and 19999 parents each move by
    // -1 along Z, so the leaf lands at -20000, a whole number that a float holds exactly.
    Entity top = leaf;
    for (int i = 1; i < 20000; ++i) {
        const Entity parent = spawn(Transform::from_translation({0.0f, 0.0f, -1.0f}));
        world().add_child(parent, top);
        top = parent;
    }
    frame();
    EXPECT_EQ(world().get<GlobalTransform>(leaf)->translation(), glm::vec3(0.0f, 0.0f, -20000.0f));
}

TEST_F(TransformPropagation, ChangeInTheMiddleRewritesOnlyItsSubtree) {
    const std::vector<Entity> entities = chain(5);
    // The sibling hangs under entity 1, beside entity 2 and not below it, so the later edit of
    // entity 2 must not rewrite it.
    const Entity sibling = spawn(step_transform(9.0f), entities[1]);
    spawn(step_transform(3.0f));  // an unrelated tree, which must stay untouched
    // The first frame writes every new placement; the second has no changes to pick up and leaves
    // the list empty.
    frame();
    frame();
    EXPECT_TRUE(rewritten.empty()) << "a quiet frame rewrites nothing";

    world().get_mut<Transform>(entities[2])->translation.z = 4.0f;
    frame();
    expect_propagated({entities[2], entities[3], entities[4], sibling});
    // Compared as an ordered list: the recorder reports storage order, which here is the order in
    // which the chain was spawned.
    EXPECT_EQ(rewritten, (std::vector<Entity>{entities[2], entities[3], entities[4]}));
}

TEST_F(TransformPropagation, ReparentedSubtreeFollowsItsNewParent) {
    const std::vector<Entity> first = chain(3);
    const std::vector<Entity> second = chain(2);
    // Moves the second tree away from the first, so following the old parent would give a visibly
    // different matrix.
    world().get_mut<Transform>(second[0])->translation = {-3.0f, 2.0f, 8.0f};
    const Entity grandchild = spawn(step_transform(2.0f), first[2]);
    frame();

    // `first[2]` already has a parent, so this moves it. No Transform is written: the changed link
    // alone must cause the update, and the grandchild must follow.
    world().add_child(second[1], first[2]);
    frame();
    expect_propagated({first[2], grandchild});
    EXPECT_EQ(global(first[2]), global(second[1]) * world().get<Transform>(first[2])->compute_matrix());
}

TEST_F(TransformPropagation, LosingTheParentMakesTheLocalTransformGlobal) {
    const std::vector<Entity> entities = chain(4);
    frame();

    // Entity 2 becomes a root with entity 3 still below it, so both need a new placement though
    // neither Transform changed.
    world().remove_parent(entities[2]);
    frame();
    EXPECT_EQ(global(entities[2]), world().get<Transform>(entities[2])->compute_matrix());
    expect_propagated({entities[3]});

    // Despawning a parent alone leaves its children as roots.
    world().despawn(entities[0]);
    frame();
    EXPECT_EQ(global(entities[1]), world().get<Transform>(entities[1])->compute_matrix());
    expect_propagated({entities[1], entities[2], entities[3]});
}

TEST_F(TransformPropagation, LateGlobalTransformAndGapsInTheChain) {
    const Entity root = spawn(step_transform(1.0f));
    // A grouping entity with no placement of its own counts as identity.
    const Entity group = world().spawn();
    world().add_child(root, group);
    // A transform without a GlobalTransform still moves its children.
    const Entity bare = world().spawn(step_transform(2.0f));
    world().add_child(group, bare);
    const Entity leaf = spawn(step_transform(3.0f), bare);
    const Entity late = world().spawn(step_transform(4.0f));
    world().add_child(root, late);
    frame();
    expect_propagated({root, leaf});

    // The Transform is old by now and nothing else moved, so the newly added GlobalTransform alone
    // must get this entity placed.
    world().insert(late, GlobalTransform{});
    frame();
    expect_propagated({late});
    // The product has a factor for `bare`, which stores no placement of its own, and none for
    // `group`, which counts as identity.
    EXPECT_EQ(global(leaf), global(root) * world().get<Transform>(bare)->compute_matrix() *
                                world().get<Transform>(leaf)->compute_matrix());
}

TEST_F(TransformPropagation, ComputeGlobalTransformSeesChangesBeforePropagation) {
    const std::vector<Entity> entities = chain(3);
    frame();
    world().get_mut<Transform>(entities[0])->translation = {100.0f, 0.0f, 0.0f};
    const GlobalTransform fresh = compute_global_transform(world(), entities[2]);
    // The stored matrix is still last frame's, while the computed one already includes the root's
    // move. After the next frame the two must agree exactly.
    EXPECT_NE(fresh.matrix, global(entities[2]));
    frame();
    EXPECT_EQ(fresh.matrix, global(entities[2]));

    const Entity gone = world().spawn(step_transform(1.0f));
    world().despawn(gone);
    // A despawned entity gives the identity matrix instead of an error, so callers get a usable
    // value even for a stale id.
    EXPECT_EQ(compute_global_transform(world(), gone).matrix, glm::mat4(1.0f));
}

// Moves by a fixed step per run, whatever the frame time, so positions after n frames are exactly
// n.
void move_on_update(engine::Sys& sys) {
    for (auto [entity, transform] : sys.query<engine::ecs::Mut<Transform>>()) {
        transform.translation.x += 1.0f;
    }
}

TEST_F(TransformPropagation, SystemsAfterTheSetSeeThisFramesPlacement) {
    std::vector<float> seen;
    app.add_systems<engine::app::PostUpdate>(engine::app::system("read_after_propagation", [&](engine::Sys& sys) {
                                                 for (auto [entity, placed] : sys.query<GlobalTransform>()) {
                                                     seen.push_back(placed.translation().x);
                                                 }
                                             }).after(engine::math::TransformSystems{}));
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(move_on_update));
    spawn(Transform{});
    frame();
    frame();
    // Update moves the entity before PostUpdate places it. Reading one frame late would give 0 and
    // 1 instead of 1 and 2.
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f}));
}

}  // namespace
