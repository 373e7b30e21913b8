/*
 * Runs the math plugin in an App and checks the InheritedVisibility that each frame derives from
 * an entity's own Visibility and its parents. Tests build small trees, call `frame()`, then read
 * the result. A table covers combinations over a chain of three, and further tests change settings
 * and links between frames and check that equal results are not written again.
 */
#include "engine/math/visibility.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/math/plugin.hpp"

namespace {

using engine::ecs::Entity;
using engine::math::InheritedVisibility;
using engine::math::Visibility;

class VisibilityPropagation : public ::testing::Test {
protected:
    VisibilityPropagation() { app.add_plugin("engine::math", engine::math::math_plugin); }

    engine::ecs::World& world() { return app.world(); }
    void frame() { app.update_with_delta(1.0 / 60.0); }

    // The InheritedVisibility is a placeholder until the next frame, so `visible` tells nothing
    // useful before `frame()` has run.
    Entity spawn(Visibility visibility, Entity parent = Entity::none()) {
        const Entity entity = world().spawn(visibility, InheritedVisibility{});
        if (!parent.is_none()) {
            world().add_child(parent, entity);
        }
        return entity;
    }
    bool visible(Entity entity) { return world().get<InheritedVisibility>(entity)->visible; }

    engine::app::App app;
};

// Settings for a root, its child and its grandchild, followed by the result expected for each.
struct ChainCase {
    Visibility root;
    Visibility middle;
    Visibility leaf;
    bool root_visible;
    bool middle_visible;
    bool leaf_visible;
};

// Takes only the parameter interface from gtest. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's own.
class VisibilityChain : public VisibilityPropagation, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(VisibilityChain, ResultFollowsTheChain) {
    const ChainCase& c = GetParam();
    const Entity root = spawn(c.root);
    const Entity middle = spawn(c.middle, root);
    const Entity leaf = spawn(c.leaf, middle);
    frame();
    EXPECT_EQ(visible(root), c.root_visible);
    EXPECT_EQ(visible(middle), c.middle_visible);
    EXPECT_EQ(visible(leaf), c.leaf_visible);
}

// Short names keep each table row readable as three settings and three results.
constexpr Visibility I = Visibility::Inherited;
constexpr Visibility H = Visibility::Hidden;
constexpr Visibility V = Visibility::Visible;

INSTANTIATE_TEST_SUITE_P(Table, VisibilityChain,
                         ::testing::Values(ChainCase{I, I, I, true, true, true},     // a root inherits "visible"
                                           ChainCase{H, I, I, false, false, false},  // hiding hides the tree
                                           ChainCase{I, H, I, true, false, false},   // ...from where it is set
                                           ChainCase{I, I, H, true, true, false},
                                           ChainCase{H, V, I, false, true, true},  // Visible overrides parents
                                           ChainCase{V, H, V, true, false, true}, ChainCase{V, V, V, true, true, true},
                                           ChainCase{H, H, H, false, false, false}));

TEST_F(VisibilityPropagation, FollowsChangesToVisibilityAndLinks) {
    const Entity root = spawn(Visibility::Inherited);
    const Entity child = spawn(Visibility::Inherited, root);
    // No Visibility of its own in between: it passes the parent's result on.
    const Entity plain = world().spawn(InheritedVisibility{});
    world().add_child(child, plain);
    const Entity leaf = spawn(Visibility::Inherited, plain);
    frame();
    EXPECT_TRUE(visible(leaf));

    *world().get_mut<Visibility>(root) = Visibility::Hidden;
    frame();
    EXPECT_FALSE(visible(child));
    EXPECT_FALSE(visible(plain));
    EXPECT_FALSE(visible(leaf));

    // The old root is still hidden. Cut loose, `child` is a root with Inherited and so visible,
    // and that must reach the leaf through `plain`.
    world().remove_parent(child);
    frame();
    EXPECT_TRUE(visible(leaf));

    const Entity hidden = spawn(Visibility::Hidden);
    // Only the link changes and no Visibility is written, yet the whole subtree has to be worked
    // out again.
    world().add_child(hidden, child);
    frame();
    EXPECT_FALSE(visible(leaf));
}

TEST_F(VisibilityPropagation, ResultIsWrittenOnlyWhenItChanges) {
    std::vector<Entity> rewritten;
    app.add_systems<engine::app::PostUpdate>(engine::app::system("record_rewrites", [&](engine::Sys& sys) {
                                                 rewritten.clear();
                                                 for (auto [entity] :
                                                      sys.query<engine::ecs::Changed<InheritedVisibility>>()) {
                                                     // Collects entities whose result was written since
                                                     // this system last ran. It runs after the transform
                                                     // set, so the current frame's writes are included.
                                                     rewritten.push_back(entity);
                                                 }
                                             }).after(engine::math::TransformSystems{}));
    const Entity root = spawn(Visibility::Inherited);
    const Entity child = spawn(Visibility::Inherited, root);
    // Takes in the writes from spawning, so that the next frame's list shows only what the edit
    // below causes.
    frame();
    *world().get_mut<Visibility>(root) = Visibility::Visible;  // same result
    frame();
    // Inherited and Visible both make a root visible. The setting counts as changed, but rewriting
    // the same result would wake every system that watches InheritedVisibility.
    EXPECT_TRUE(rewritten.empty());
    *world().get_mut<Visibility>(root) = Visibility::Hidden;
    frame();
    // The child is listed although its own setting was not touched, because its result went from
    // visible to hidden along with the root's.
    EXPECT_EQ(rewritten, (std::vector<Entity>{root, child}));
}

}  // namespace
