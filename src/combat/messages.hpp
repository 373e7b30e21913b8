#pragma once
// The messages through which shots, bots and match effects talk to each other. Start-up registers
// their queues once for the whole run; every scene writes and reads them.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace brickfire::combat {

// A projectile drawn as a glTF model: the first scene of the file at `path` (relative to the
// data folder).
struct ModelLook {
    std::string path;
};
// A projectile drawn as an unlit sphere.
struct BallLook {
    float radius = 0.0f;
    glm::vec4 color{1.0f};  // sRGB with alpha
};
using ProjectileLook = std::variant<ModelLook, BallLook>;

// Launch one projectile.
struct SpawnProjectile {
    // The player's own rockets only: the radius (m) within which the blast hurts the player; a
    // value <= 0 means no self damage. Its presence also selects the quadratic blast falloff.
    std::optional<float> self_damage_radius;
    ProjectileLook look;
    float impulse_radius = 0.0f;  // m, reach of the rocket-jump push; 0: no push
    float impulse_force = 0.0f;   // strength of the rocket-jump push; 0: no push
    glm::vec3 origin{0.0f};       // world space
    glm::vec3 direction{0.0f};    // unit flight direction
    float speed = 0.0f;           // m/s
    float lifetime = 0.0f;        // s, after which it explodes (or vanishes when radius <= 0)
    float damage = 0.0f;          // full damage in health points
    float radius = 0.0f;          // m, blast radius; <= 0: a direct-hit projectile
    bool from_enemy = false;      // hurts the player, not the bots
    bool use_gravity = false;     // the map gravity bends its path
};

// Makes a beam follow the camera.
struct BeamAttach {
    glm::vec3 offset{0.0f};  // camera space: the muzzle relative to the camera
    float length = 0.0f;     // m along the camera's forward axis
};

// Draw one beam.
struct SpawnBeam {
    std::string weapon;                // selects the weapon's beam description
    std::optional<float> life;         // s; none: the beam description decides
    std::optional<BeamAttach> attach;  // present: the beam follows the camera
    glm::vec3 start{0.0f};             // world, the muzzle end
    glm::vec3 end{0.0f};               // world, the far end
};

// Kick the camera pitch upward after a shot.
struct ShotKick {
    float degrees = 0.0f;
};

// A shot hit the world.
struct ShotImpact {
    glm::vec3 point{0.0f};   // m, already 1 cm off the surface along the normal
    glm::vec3 normal{0.0f};  // unit surface normal
};

// Hit-marker looks, ranked in this order.
enum class HitKind : uint8_t { Hit, Head, Kill };

// "hit", "head" or "kill", as traces print them.
constexpr std::string_view hit_kind_name(HitKind kind) {
    constexpr std::array<std::string_view, 3> names = {"hit", "head", "kill"};
    return names[static_cast<size_t>(kind)];
}

// Show the hit marker.
struct HitMark {
    HitKind kind = HitKind::Hit;
};

// Start the death-angel effect.
struct SpawnAngel {
    glm::vec3 position{0.0f};  // m, world position of the angel's origin
    float yaw = 0.0f;          // radians about the vertical axis
};

}  // namespace brickfire::combat
