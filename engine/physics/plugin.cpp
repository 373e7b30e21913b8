/*
 * Wires the physics resources, messages and systems into the app. In the fixed schedules
 * transforms are restored before the step, then recorded, and colliders and touching pairs are
 * updated after it. Each PostUpdate interpolates first, then updates colliders and pairs again and
 * draws them.
 */
#include "engine/physics/plugin.hpp"

#include "engine/math/plugin.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/debug_draw.hpp"
#include "engine/physics/interpolation.hpp"
#include "engine/physics/mesh_colliders.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/sync.hpp"

namespace engine::physics {

void physics_plugin(app::App& app) {
    app.init_resource<PhysicsWorld>();
    app.init_resource<PhysicsDebugDraw>();
    app.add_message<CollisionStarted>();
    app.add_message<CollisionEnded>();
    app.add_systems<app::FixedPreUpdate>(BKFR_SYSTEM(restore_fixed_transforms));
    // Bodies moved in this step: take their placement, then their colliders and touching pairs.
    app.add_systems<app::FixedPostUpdate>(
        app::chain(BKFR_SYSTEM(record_fixed_transforms), BKFR_SYSTEM(sync_colliders), BKFR_SYSTEM(update_collisions)));
    // Placed before the math transform set, while the chain below comes after it, so propagation
    // runs between the two.
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(interpolate_transforms).before(math::TransformSystems{}));
    app.add_systems<app::PostUpdate>(app::chain(BKFR_SYSTEM(build_hierarchy_colliders), BKFR_SYSTEM(sync_colliders),
                                                BKFR_SYSTEM(update_collisions), BKFR_SYSTEM(draw_colliders))
                                         .after(math::TransformSystems{})
                                         .in_set<PhysicsSystems>());
}

}  // namespace engine::physics
