#pragma once
// The primitive colliders of a map: the records of colliders.json and how one entry becomes a
// collider shape, a placed parent entity and a collider child with its surface or trigger parts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/base/result.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/shapes.hpp"
#include "src/world/json_geometry.hpp"

namespace brickfire::map {

// One entry of colliders.json.
struct ColliderDef {
    std::string name;
    std::string kind;                   // "box", "sphere" or "capsule"; anything else is left out
    bool trigger = false;               // a trigger volume instead of a solid shape
    glm::mat4 world{1.0f};              // object to world, column-major
    glm::vec3 center{};                 // shape centre, object space
    std::optional<glm::vec3> size;      // box edge lengths, object space
    std::optional<float> radius;        // sphere or capsule radius
    std::optional<float> height;        // capsule height, both caps included
    std::optional<uint32_t> direction;  // capsule axis: 0 x, 1 y, 2 z
    std::optional<std::string> tag;     // "Trampoline" makes a trampoline
};

void describe(json::Fields<ColliderDef>& f);

// Parses the text of colliders.json; one bad entry fails the list. The error carries line and column.
engine::Result<std::vector<ColliderDef>> read_collider_defs(std::string_view text);

// A collider shape in the object's own units, turned by `rotation` within the object.
struct ShapePlan {
    engine::physics::Shape shape;
    glm::quat rotation = glm::identity<glm::quat>();
};

// The shape of an entry; none for a kind that is not used (left out silently); an error for a
// size, radius or height that is zero or not finite (negative ones count by their magnitude).
std::optional<engine::Result<ShapePlan>> plan_shape(const ColliderDef& def);

// Translation, rotation and scale of a world matrix; a mirrored matrix gets a negative x scale
// and a proper rotation. An error when a column has length zero or a number is not finite.
engine::Result<engine::math::Transform> decompose_world(const glm::mat4& world);

// Queues the parent (name, placement from `def.world`, static body) and its collider child
// (`shape` at `def.center` turned by `rotation`, with the surface or trigger parts of the entry).
// False, with a warning and nothing queued, when the world matrix cannot be decomposed.
bool spawn_collider(engine::ecs::Commands& commands, const ColliderDef& def, engine::physics::Shape shape,
                    glm::quat rotation);

}  // namespace brickfire::map
