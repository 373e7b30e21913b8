/*
 * Turns the collider entries of a map file into static physics entities. `read_collider_defs`
 * parses the entries, `plan_shape` turns one entry's numbers into a shape and a turn, and
 * `spawn_collider` takes such a shape and turn and places them by the entry's world matrix. Each
 * spawned entry becomes a static body holding the world placement, with a child that carries the
 * shape, its offset and its surface or trigger parts. Unusable numbers are reported as errors or
 * as a logged warning, and nothing is spawned for a placement that fails.
 */
#include "src/world/colliders.hpp"

#include <algorithm>
#include <cmath>

#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/physics/components.hpp"
#include "src/world/map_scene.hpp"
#include "src/world/text.hpp"

namespace brickfire::map {

namespace {

using engine::physics::Shape;

constexpr float default_radius = 0.5f;          // m, sphere and capsule
constexpr float default_capsule_height = 2.0f;  // m, both caps included
constexpr float half_turn_sine = 0.70710677f;   // sin(45 deg): the quaternion of a 90 deg turn

// A trigger belongs to the second layer only and sees every layer.
constexpr engine::physics::CollisionLayers trigger_layers{2, engine::physics::all_layers};

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::map"); }

// A length given in the file, by its magnitude; an error when it is zero or not finite.
engine::Result<float> usable_length(float value, std::string_view what) {
    // Zero is refused because it would give a shape without extent. A negative length is accepted
    // by its size, so -2 counts as 2.
    if (!std::isfinite(value) || value == 0.0f) {
        return engine::Error{std::string(what) + " is zero or not a finite number"};
    }
    return std::fabs(value);
}

engine::Result<ShapePlan> box_plan(const ColliderDef& def) {
    // Without a "size" the box is a unit cube.
    glm::vec3 edges(1.0f);
    if (def.size) {
        for (glm::length_t i = 0; i < 3; ++i) {
            const engine::Result<float> edge = usable_length((*def.size)[i], "an edge of \"size\"");
            if (!edge) {
                return engine::Error{edge.error()};
            }
            edges[i] = *edge;
        }
    }
    // The cuboid is given half its edge lengths: a "size" of (2, -4, 6) becomes (1, 2, 3).
    return ShapePlan{engine::physics::Cuboid{edges * 0.5f}};
}

engine::Result<ShapePlan> sphere_plan(const ColliderDef& def) {
    const engine::Result<float> radius = usable_length(def.radius.value_or(default_radius), "\"radius\"");
    if (!radius) {
        return engine::Error{radius.error()};
    }
    return ShapePlan{engine::physics::Sphere{*radius}};
}

// The turn that lays a capsule's own y axis along the entry's axis.
glm::quat capsule_rotation(std::optional<uint32_t> direction) {
    // The first argument of `glm::quat` is w. One constant serves both parts because the sine and
    // cosine of the half angle, 45 degrees, are equal. This turn points y along negative x, which
    // makes no difference to a capsule, as its two ends are alike.
    if (direction == 0u) {
        return glm::quat(half_turn_sine, 0.0f, 0.0f, half_turn_sine);  // 90 deg about z
    }
    if (direction == 2u) {
        return glm::quat(half_turn_sine, half_turn_sine, 0.0f, 0.0f);  // 90 deg about x
    }
    // Direction 1, a missing direction and any other number leave the capsule upright along y.
    return glm::identity<glm::quat>();
}

engine::Result<ShapePlan> capsule_plan(const ColliderDef& def) {
    const engine::Result<float> radius = usable_length(def.radius.value_or(default_radius), "\"radius\"");
    if (!radius) {
        return engine::Error{radius.error()};
    }
    const float height = def.height.value_or(default_capsule_height);
    if (!std::isfinite(height)) {
        return engine::Error{"\"height\" is not a finite number"};
    }
    // Takes both caps off the full height: the defaults give 2 - 2 x 0.5 = 1, so a half segment of
    // 0.5. A height below the diameter, negative ones included, gives a segment of 0, which is a
    // sphere.
    const float segment = std::max(height - 2.0f * *radius, 0.0f);
    return ShapePlan{engine::physics::Capsule{*radius, segment * 0.5f}, capsule_rotation(def.direction)};
}

template <glm::length_t N>
bool all_finite(const glm::vec<N, float>& numbers) {
    for (glm::length_t i = 0; i < N; ++i) {
        if (!std::isfinite(numbers[i])) {
            return false;
        }
    }
    return true;
}

bool all_finite(const glm::mat4& matrix) {
    return all_finite(matrix[0]) && all_finite(matrix[1]) && all_finite(matrix[2]) && all_finite(matrix[3]);
}

// The surface and trigger parts of a collider child, as the entry's tag, name and kind call for.
void add_collider_parts(engine::ecs::Commands& commands, engine::ecs::Entity collider, const ColliderDef& def) {
    // The tag is tested before the name, so a trampoline never becomes `Deadly`, whatever it is
    // called. A trampoline that is a trigger gets both its surface and the sensor parts below.
    if (def.tag == "Trampoline") {
        commands.insert(collider, Surface::Trampoline);
        if (!def.trigger) {
            return;
        }
    } else if (!def.trigger) {
        // Only solid colliders are matched by name; a trigger with such a name becomes an ordinary
        // trigger.
        if (lower_case(def.name).find("deadcoll") != std::string::npos) {
            commands.insert(collider, Surface::Deadly);
        }
        return;
    }
    // The collision world reports every sensor overlap as a collision message, so the sensor
    // marker also stands for "collision events on".
    commands.insert(collider, engine::physics::Sensor{});
    commands.insert(collider, engine::physics::CollisionLayers{trigger_layers});
    commands.insert(collider, Trigger{def.name, false});
}

}  // namespace

void describe(json::Fields<ColliderDef>& f) {
    f.name = "ColliderDef";
    f.field("name", &ColliderDef::name, json::required);
    f.field("kind", &ColliderDef::kind, json::required);
    f.field("trigger", &ColliderDef::trigger, json::required);
    f.field("world", &ColliderDef::world, json::required);
    f.field("center", &ColliderDef::center, json::defaulted);
    // The optional measures stay empty when absent, and the shape planners then supply the
    // defaults. "kind" is accepted as any text here and is judged only by `plan_shape`.
    f.field("size", &ColliderDef::size, json::optional);
    f.field("radius", &ColliderDef::radius, json::optional);
    f.field("height", &ColliderDef::height, json::optional);
    f.field("direction", &ColliderDef::direction, json::optional);
    f.field("tag", &ColliderDef::tag, json::optional);
}

engine::Result<std::vector<ColliderDef>> read_collider_defs(std::string_view text) {
    return json::read<std::vector<ColliderDef>>(text);
}

// There are three outcomes: none for a kind not handled here, an error for a known kind with
// unusable numbers, and otherwise the plan. Callers have to test the outer optional before the
// result inside it.
std::optional<engine::Result<ShapePlan>> plan_shape(const ColliderDef& def) {
    if (def.kind == "box") {
        return box_plan(def);
    }
    if (def.kind == "sphere") {
        return sphere_plan(def);
    }
    if (def.kind == "capsule") {
        return capsule_plan(def);
    }
    return std::nullopt;
}

engine::Result<engine::math::Transform> decompose_world(const glm::mat4& world) {
    if (!all_finite(world)) {
        return engine::Error{"the world matrix holds a number that is not finite"};
    }
    // A negative determinant means the matrix mirrors, which no rotation can express, so the
    // mirroring is put on the x scale. A diagonal of (2, -3, 4) gives the scale (-2, 3, 4) and a
    // half turn about z, which together restore the matrix.
    const float sign = glm::determinant(world) < 0.0f ? -1.0f : 1.0f;
    const glm::vec3 scale(glm::length(world[0]) * sign, glm::length(world[1]), glm::length(world[2]));
    // Has to come before the divisions below, which need every axis length to be other than zero.
    if (scale.x == 0.0f || scale.y == 0.0f || scale.z == 0.0f) {
        return engine::Error{"the world matrix has an axis of length zero"};
    }
    // Finite entries can still overflow to infinity when they are squared for the length.
    if (!all_finite(scale)) {
        return engine::Error{"the world matrix has an axis too long to measure"};
    }
    // Dividing each column by its signed scale leaves axes of unit length with the mirroring
    // removed, as the conversion to a quaternion needs.
    const glm::mat3 turn(glm::vec3(world[0]) / scale.x, glm::vec3(world[1]) / scale.y, glm::vec3(world[2]) / scale.z);
    const glm::quat rotation = glm::normalize(glm::quat_cast(turn));
    if (!all_finite(glm::vec4(rotation.x, rotation.y, rotation.z, rotation.w))) {
        return engine::Error{"the world matrix has no rotation"};
    }
    engine::math::Transform placement;
    placement.translation = glm::vec3(world[3]);
    placement.rotation = rotation;
    placement.scale = scale;
    return placement;
}

bool spawn_collider(engine::ecs::Commands& commands, const ColliderDef& def, Shape shape, glm::quat rotation) {
    const engine::Result<engine::math::Transform> placement = decompose_world(def.world);
    // Everything is checked before the first spawn, so a refused entry leaves no half-built entity
    // behind.
    if (!placement || !all_finite(def.center)) {
        logger()->warn("collider \"{}\" left out: {}", def.name,
                       placement ? "\"center\" holds a number that is not finite" : placement.error());
        return false;
    }
    const engine::ecs::Entity parent =
        commands.spawn(engine::ecs::Name{def.name}, *placement, engine::math::GlobalTransform::from(*placement),
                       engine::physics::RigidBody::Static);
    engine::math::Transform local;
    // The centre and the capsule's turn sit on the child, so the parent's rotation and scale apply
    // to them. With a parent scale of 2, a centre of (0, 1, 0) lies 2 units from the parent's
    // origin.
    local.translation = def.center;
    local.rotation = rotation;
    const engine::ecs::Entity collider =
        commands.spawn(engine::physics::Collider{std::move(shape)}, local, engine::math::GlobalTransform{});
    commands.add_child(parent, collider);
    // The surface and trigger parts go on the child, the entity that holds the collider, and not
    // on the body above it.
    add_collider_parts(commands, collider, def);
    return true;
}

}  // namespace brickfire::map
