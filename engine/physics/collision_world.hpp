#pragma once
// The collision world: colliders with poses and layer masks, ray and shape queries, contact
// gathering and the touching pairs. It knows nothing of entities: each collider carries the
// `user_id` of its owner (an entity's bits) and queries answer with those ids. Not thread-safe:
// use one world from one thread (the main thread).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/base/result.hpp"
#include "engine/physics/shapes.hpp"

namespace engine::physics {

inline constexpr std::uint32_t all_layers = 0xFFFFFFFFu;

// Identifies a collider of one world; stale once the collider is removed.
struct ColliderHandle {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t generation = 0;
    friend bool operator==(ColliderHandle, ColliderHandle) = default;
    friend auto operator<=>(ColliderHandle, ColliderHandle) = default;
};

struct ColliderDesc {
    Shape shape = Cuboid{};
    Pose pose;
    std::uint32_t membership = 1;       // layers this collider belongs to
    std::uint32_t filter = all_layers;  // layers it interacts with (touching pairs)
    bool sensor = false;                // overlaps are reported, queries and slides pass through
    bool enabled = true;                // disabled: invisible to queries and touching
    std::uint64_t user_id = 0;          // the owner, reported by queries
    std::uint64_t body_id = 0;          // the moving body it belongs to; 0 = static
};

// Which colliders a query sees: members of a layer in `mask`, whose user id is not excluded.
// Sensors and disabled colliders are never seen. `excluded` must outlive the call.
struct QueryFilter {
    std::uint32_t mask = all_layers;
    std::span<const std::uint64_t> excluded = {};
};

struct RayHit {
    std::uint64_t id = 0;
    float distance = 0.0f;   // along the unit direction
    glm::vec3 normal{0.0f};  // unit surface normal facing the ray's origin; zero for a solid start inside
    glm::vec3 point{0.0f};
    ColliderHandle collider;
};

struct ShapeHit {
    std::uint64_t id = 0;
    float distance = 0.0f;   // travel of the shape until it touches
    glm::vec3 normal{0.0f};  // unit, pointing from the surface toward the moving shape
    glm::vec3 point{0.0f};   // contact point on the surface
    ColliderHandle collider;
};

// A surface within reach of a shape at rest.
struct Contact {
    std::uint64_t id = 0;
    float distance = 0.0f;   // separation; negative while penetrating
    glm::vec3 normal{0.0f};  // unit, pointing from the surface toward the shape
    glm::vec3 point{0.0f};   // on the surface
    ColliderHandle collider;
};

// Two colliders that touch, `a` < `b`, with their user ids (kept so that a pair that stopped
// because a collider was removed still names its owners).
struct TouchPair {
    ColliderHandle a;
    ColliderHandle b;
    std::uint64_t a_id = 0;
    std::uint64_t b_id = 0;
    friend bool operator==(const TouchPair&, const TouchPair&) = default;
    friend auto operator<=>(const TouchPair&, const TouchPair&) = default;
};

struct TouchChanges {
    std::vector<TouchPair> started;
    std::vector<TouchPair> stopped;
};

class CollisionWorld {
public:
    CollisionWorld();
    ~CollisionWorld();
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    // Adds a collider; fails (adding nothing) when its shape or pose is invalid.
    Result<ColliderHandle> add(ColliderDesc desc);
    // Removes the collider; a stale handle is ignored.
    void remove(ColliderHandle collider);
    bool contains(ColliderHandle collider) const;
    std::size_t size() const;
    // The collider's current description. The handle must be live.
    const ColliderDesc& desc(ColliderHandle collider) const;
    // Handles of every live collider, in slot order.
    std::vector<ColliderHandle> colliders() const;

    // Changes of a live collider. `set_pose` and `set_shape` fail (changing nothing) on invalid input.
    Status set_pose(ColliderHandle collider, const Pose& pose);
    Status set_shape(ColliderHandle collider, Shape shape);
    void set_layers(ColliderHandle collider, std::uint32_t membership, std::uint32_t filter);
    void set_enabled(ColliderHandle collider, bool enabled);
    void set_sensor(ColliderHandle collider, bool sensor);
    void set_user(ColliderHandle collider, std::uint64_t user_id, std::uint64_t body_id);

    // First hit of a ray. `direction` need not be unit (zero gives no hit). A `solid` ray that
    // starts inside a cuboid, sphere or capsule hits it at distance 0; otherwise it hits the
    // surface on its way out. Triangle meshes are hollow and double-sided.
    std::optional<RayHit> cast_ray(glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                                   const QueryFilter& filter) const;
    // The nearest hit of each collider along the ray, sorted by distance, at most `max_hits`.
    std::vector<RayHit> cast_ray_all(glm::vec3 origin, glm::vec3 direction, float max_distance, bool solid,
                                     const QueryFilter& filter, std::size_t max_hits) const;
    // First surface met by `shape` moving from `start` along `direction` up to `max_distance`.
    // Surfaces the shape moves away from (or along) are not hits.
    std::optional<ShapeHit> cast_shape(const ConvexShape& shape, const Pose& start, glm::vec3 direction,
                                       float max_distance, const QueryFilter& filter) const;
    // Every surface closer than `max_distance` to `shape` at `pose`, penetrations included.
    std::vector<Contact> contacts(const ConvexShape& shape, const Pose& pose, float max_distance,
                                  const QueryFilter& filter) const;

    // Recomputes the touching pairs and returns what changed since the last call. Pairs need at
    // least one collider of a moving body, two different bodies, and layers that interact both
    // ways (membership of each in the other's filter). Solid pairs touch within
    // `contact_distance`; a pair with a sensor only while the shapes overlap.
    TouchChanges update_touching(float contact_distance);
    // The pairs found by the last `update_touching`, sorted.
    std::span<const TouchPair> touching() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::physics
