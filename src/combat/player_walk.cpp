// The player's movement, one fixed step at a time: input to velocity, gravity and jumps, pushes,
// collide-and-slide with a step-up attempt, then the surfaces touched.

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/app/time.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/player.hpp"
#include "src/core/controls.hpp"
#include "src/core/env.hpp"
#include "src/world/map.hpp"
#include "src/world/map_scene.hpp"

namespace brickfire::combat {
namespace {

using engine::ecs::Entity;
using engine::math::Transform;
using engine::physics::ConvexShape;

constexpr float walk_speed = 7.0f;                // m/s
constexpr float jump_speed = 4.4616f;             // m/s upward
constexpr float standing_speed_y = -2.0f;         // m/s, keeps the body pressed onto the ground
constexpr float falling_gravity_factor = 1.2f;    // gravity while the vertical speed is negative
constexpr float min_speed_y = -17.0f;             // m/s, airborne only
constexpr float max_speed_y = 20.0f;              // m/s, airborne only
constexpr float push_floor = 0.2f;                // m/s; a shorter push is cleared
constexpr float push_share = 0.7f;                // part of the push that moves the body
constexpr float launch_share_y = 0.5f;            // m/s of upward share that lifts the body off
constexpr float walkable_normal_y = 0.17364822f;  // cos 80°
constexpr float step_height = 0.6f;               // m, highest step climbed
constexpr float step_drop_margin = 0.05f;         // m searched below the step's top
constexpr float trampoline_normal_y = 0.5f;
constexpr float trampoline_push_limit_y = 63.25f;  // m/s; no more bounce above this
constexpr float trampoline_boost = 126.5f;         // m/s along the surface normal
constexpr float max_push = 100.0f;                 // m/s
constexpr float trampoline_push_decay = 3.0f;
constexpr float normal_push_decay = 5.0f;
constexpr double autowalk_jump_period = 2.0;  // s of fixed time between automatic jumps

// A surface touched by one of the step's moves.
struct Hit {
    Entity entity;
    glm::vec3 normal{0.0f};  // towards the body
};

struct Input {
    float forward = 0.0f;
    float strafe = 0.0f;
    bool may_jump = false;
};

std::optional<ConvexShape> convex_of(const engine::physics::Shape& shape) {
    if (const auto* capsule = std::get_if<engine::physics::Capsule>(&shape)) return *capsule;
    if (const auto* sphere = std::get_if<engine::physics::Sphere>(&shape)) return *sphere;
    if (const auto* box = std::get_if<engine::physics::Cuboid>(&shape)) return *box;
    return std::nullopt;
}

// The first child of `root` with a convex collider.
std::optional<std::pair<Entity, ConvexShape>> body_collider(const engine::ecs::World& world, Entity root) {
    const auto* children = world.get<engine::ecs::Children>(root);
    if (children == nullptr) return std::nullopt;
    for (Entity child : children->entities) {
        if (const auto* collider = world.get<engine::physics::Collider>(child)) {
            if (auto shape = convex_of(collider->shape)) return std::pair{child, *shape};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Input read_input(engine::Sys& sys, Player& player, CameraMode mode, double elapsed, float dt) {
    Input input;
    if (env::is_set("BKFR_AUTOWALK")) {
        input.forward = 1.0f;
        if (std::fmod(elapsed, autowalk_jump_period) < dt) player.jump_request = true;
    }
    const auto* vitals = sys.resource<PlayerVitals>();
    if (vitals != nullptr && vitals->health <= 0.0f) {
        player.jump_request = false;
        return Input{};
    }
    if (mode == CameraMode::Fly) return input;
    using controls::ControlAction;
    const controls::ActionInput actions = controls::action_input(sys);
    const auto held = [&](ControlAction action) { return controls::action_pressed(actions, action) ? 1.0f : 0.0f; };
    input.forward += held(ControlAction::Forward) - held(ControlAction::Back);
    input.strafe = held(ControlAction::Right) - held(ControlAction::Left);
    input.may_jump = true;
    return input;
}

// x and z of the velocity: the input direction, unit length, turned by the heading.
void set_walk_velocity(Player& player, const Input& input) {
    glm::vec3 direction(input.strafe, 0.0f, -input.forward);
    const float inverse = 1.0f / glm::length(direction);
    direction = std::isnormal(inverse) && inverse > 0.0f ? direction * inverse : glm::vec3(0.0f);
    direction = glm::angleAxis(player.yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * direction;
    player.velocity.x = walk_speed * direction.x;
    player.velocity.z = walk_speed * direction.z;
}

void apply_gravity_and_jump(Player& player, bool may_jump, float dt) {
    const bool jump = std::exchange(player.jump_request, false);
    if (player.grounded) {
        if (jump && may_jump) {
            player.velocity.y = jump_speed;
            player.grounded = false;
        } else {
            player.velocity.y = standing_speed_y;
        }
        return;
    }
    const float g = map::map_gravity();
    player.velocity.y -= (player.velocity.y < 0.0f ? falling_gravity_factor * g : g) * dt;
    player.velocity.y = std::clamp(player.velocity.y, min_speed_y, max_speed_y);
}

// Decays the push and returns its share of this step's motion; `launched` when it lifts the body.
glm::vec3 apply_push(Player& player, float dt, bool& launched) {
    launched = false;
    if (glm::length(player.push) <= push_floor) {
        player.push = glm::vec3(0.0f);
        player.push_decay = normal_push_decay;
        return glm::vec3(0.0f);
    }
    const float k = std::clamp(player.push_decay * dt * push_share, 0.0f, 1.0f);
    player.push *= 1.0f - k;
    const glm::vec3 share = push_share * player.push;
    if (share.y > launch_share_y) {
        launched = true;
        if (player.grounded) {
            player.velocity.y = std::max(player.velocity.y, 0.0f);
            player.grounded = false;
        }
    }
    return share;
}

float horizontal_distance(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

// What the step's moves found.
struct Moved {
    glm::vec3 centre{0.0f};
    float slid_speed_y = 0.0f;
    bool ground = false;
};

struct Mover {
    const engine::physics::PhysicsWorld& physics;
    const ConvexShape& shape;
    const engine::physics::SpatialFilter& filter;
    const engine::physics::SlideSettings settings{};
    std::vector<Hit>& hits;

    engine::physics::SlideResult slide(glm::vec3 from, glm::vec3 velocity, float dt, bool* ground) const {
        return physics.move_and_slide(shape, {from}, velocity, dt, settings, filter,
                                      [&](const engine::physics::SurfaceContact& contact) {
                                          if (ground != nullptr && contact.normal.y >= walkable_normal_y) {
                                              *ground = true;
                                          }
                                          hits.push_back({contact.entity, contact.normal});
                                      });
    }

    // Tries to climb what blocked the first move; the climbed centre on success.
    std::optional<glm::vec3> step_up(glm::vec3 start, glm::vec3 origin, glm::vec3 velocity, float achieved,
                                     float dt) const {
        const auto up = physics.cast_shape(shape, {start}, glm::vec3(0.0f, 1.0f, 0.0f), step_height, filter);
        const float rise = up ? up->distance : step_height;
        const glm::vec3 raised = start + glm::vec3(0.0f, rise, 0.0f);
        const glm::vec3 moved = slide(raised, glm::vec3(velocity.x, 0.0f, velocity.z), dt, nullptr).position;
        const auto down =
            physics.cast_shape(shape, {moved}, glm::vec3(0.0f, -1.0f, 0.0f), rise + step_drop_margin, filter);
        if (!down || std::abs(down->normal.y) < walkable_normal_y ||
            !(horizontal_distance(moved, origin) > achieved + 0.001f)) {
            return std::nullopt;
        }
        return moved - glm::vec3(0.0f, down->distance, 0.0f);
    }
};

Moved move_body(const Mover& mover, const Player& player, glm::vec3 origin, glm::vec3 share, bool rising, float dt) {
    const glm::vec3 start = origin + glm::vec3(0.0f, body_offset_y, 0.0f);
    Moved moved;
    bool ground = false;
    const auto first = mover.slide(start, player.velocity + share, dt, rising ? nullptr : &ground);
    moved = {first.position, first.velocity.y, ground};
    if (!player.grounded || rising) return moved;
    const float wanted = dt * glm::length(glm::vec2(player.velocity.x, player.velocity.z));
    const float achieved = horizontal_distance(first.position, origin);
    if (!(wanted > 0.0001f && 0.9f * wanted > achieved)) return moved;
    if (auto climbed = mover.step_up(start, origin, player.velocity, achieved, dt)) {
        moved = {*climbed, 0.0f, true};
    }
    return moved;
}

// Deadly surfaces and trampolines among the hits; returns the ground flag after them.
bool apply_surfaces(const engine::ecs::World& world, Player& player, const std::vector<Hit>& hits, bool ground) {
    for (const Hit& hit : hits) {
        const auto* surface = world.get<map::Surface>(hit.entity);
        if (surface == nullptr) continue;
        if (*surface == map::Surface::Deadly) {
            player.deadly_contact = true;
        } else if (hit.normal.y > trampoline_normal_y && player.push.y < trampoline_push_limit_y) {
            player.push += trampoline_boost * hit.normal;
            if (glm::dot(player.push, player.push) > max_push * max_push) {
                player.push = glm::normalize(player.push) * max_push;
            }
            player.push_decay = trampoline_push_decay;
            player.velocity.y = 0.0f;
            ground = false;
        }
    }
    return ground;
}

}  // namespace

void walk_player(engine::Sys& sys) {
    const auto* mode = sys.resource<CameraMode>();
    if (mode == nullptr) return;
    // The map's collision meshes become colliders some frames after the scene starts: until then
    // the body waits where it spawned instead of falling through a floor that is not there yet.
    const auto* collision = sys.resource<map::CollisionReady>();
    if (collision != nullptr && collision->frames == 0) return;
    auto found = sys.query<engine::ecs::Mut<Player>, engine::ecs::Mut<Transform>>().single();
    if (!found) return;
    auto [root, player, transform] = *found;
    const auto body = body_collider(sys.world(), root);
    if (!body) return;

    const auto& fixed = sys.res<engine::app::FixedTime>();
    const float dt = fixed.delta_secs();
    const Input input = read_input(sys, player, *mode, fixed.elapsed, dt);
    set_walk_velocity(player, input);
    apply_gravity_and_jump(player, input.may_jump, dt);
    bool launched = false;
    const glm::vec3 share = apply_push(player, dt, launched);
    const bool rising = player.velocity.y > 0.0f || launched;

    auto& hits = sys.local<std::vector<Hit>>();
    hits.clear();
    auto& filter = sys.local<engine::physics::SpatialFilter>();
    filter.mask = solid_layer;
    filter.excluded.assign({root, body->first});
    const Mover mover{sys.res<engine::physics::PhysicsWorld>(), body->second, filter, {}, hits};
    const Moved moved = move_body(mover, player, transform.translation, share, rising, dt);
    transform.translation = moved.centre - glm::vec3(0.0f, body_offset_y, 0.0f);

    bool ground = apply_surfaces(sys.world(), player, hits, moved.ground);
    // A ceiling took the upward motion: stop rising at once.
    if ((!ground || player.velocity.y > 0.0f) && player.velocity.y + share.y > moved.slid_speed_y + 0.001f) {
        player.velocity.y = std::min(player.velocity.y, 0.0f);
        if (share.y > 0.0f) player.push.y = 0.0f;
    }
    player.grounded = ground;
}

void flag_bound_action(engine::Sys& sys) {
    auto found = sys.query<engine::ecs::Mut<Player>>().single();
    if (!found) return;
    const controls::ActionInput actions = controls::action_input(sys);
    if (controls::action_pressed(actions, controls::ControlAction::Jump)) {
        std::get<1>(*found).jump_request = true;
    }
}

}  // namespace brickfire::combat
