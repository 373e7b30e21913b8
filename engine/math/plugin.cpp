/*
 * Chains the two hierarchy passes, so visibility is worked out after transforms each PostUpdate.
 */
#include "engine/math/plugin.hpp"

#include "engine/math/propagate.hpp"

namespace engine::math {

void math_plugin(app::App& app) {
    app.add_systems<app::PostUpdate>(
        app::chain(BKFR_SYSTEM(propagate_transforms), BKFR_SYSTEM(propagate_visibility)).in_set<TransformSystems>());
}

}  // namespace engine::math
