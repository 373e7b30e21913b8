/*
 * Builds a monster's hit boxes as child entities placed in its local frame. Body and head pass
 * through one helper that attaches the collider, the owner and the layers, and the head is then
 * marked as such.
 */
#include "src/bots/hit_boxes.hpp"

#include "engine/math/transform.hpp"
#include "src/bots/hit_parts.hpp"

namespace brickfire::bots {
namespace {

// With the half segment, 0.5 + 0.45 = 0.95 m each way from the centre.
constexpr float default_body_radius = 0.45f;
constexpr float default_body_half_segment = 0.5f;
constexpr float default_body_height = 1.0f;  // the capsule's centre above the monster's origin

engine::ecs::Entity spawn_part(engine::ecs::Commands& commands, engine::ecs::Entity monster,
                               engine::physics::Shape shape, glm::vec3 at, engine::ecs::Entity owner,
                               engine::physics::CollisionLayers layers) {
    const auto placed = engine::math::Transform::from_translation(at);
    const engine::ecs::Entity part = commands.spawn(BotPart{owner}, engine::physics::Collider{std::move(shape)}, placed,
                                                    engine::math::GlobalTransform::from(placed), layers);
    commands.add_child(monster, part);
    return part;
}

}  // namespace

void spawn_bot_hitboxes(engine::ecs::Commands& commands, engine::ecs::Entity monster, const HitBoxShape& shape,
                        engine::ecs::Entity owner, engine::physics::CollisionLayers layers) {
    if (shape.body) {
        // Numbers 3 to 5 are full sizes, so they are halved into half extents. For example {0.2,
        // 1, 0, 0.6, 1.8, 0.4} gives a box centred at (-0.2, 1, 0) with half extents (0.3, 0.9,
        // 0.2).
        const auto& b = *shape.body;
        spawn_part(commands, monster, engine::physics::Cuboid{glm::vec3(b[3], b[4], b[5]) * 0.5f}, {-b[0], b[1], b[2]},
                   owner, layers);
    } else {
        spawn_part(commands, monster, engine::physics::Capsule{default_body_radius, default_body_half_segment},
                   {0.0f, default_body_height, 0.0f}, owner, layers);
    }
    if (shape.head) {
        const auto& h = *shape.head;
        const engine::ecs::Entity head =
            spawn_part(commands, monster, engine::physics::Sphere{h[3]}, {-h[0], h[1], h[2]}, owner, layers);
        commands.insert(head, BotHead{});
    }
}

}  // namespace brickfire::bots
