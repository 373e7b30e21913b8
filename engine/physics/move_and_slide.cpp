#include "engine/physics/move_and_slide.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace engine::physics {
namespace {

// A velocity counts as leaving a plane when it is this close to parallel (m/s).
constexpr float leave_tolerance = 1e-5f;

struct Mover {
    const CollisionWorld& world;
    const ConvexShape& shape;
    glm::quat rotation;
    const SlideSettings& settings;
    const QueryFilter& filter;
    const SlideCallback& on_contact;
    std::vector<glm::vec3> planes;

    void report(std::uint64_t id, glm::vec3 normal, ColliderHandle collider) const {
        if (on_contact) on_contact(SlideContact{id, normal, collider});
    }

    // Adds `normal` unless a gathered plane is within the similarity; true when added.
    bool add_plane(glm::vec3 normal) {
        for (const glm::vec3& plane : planes)
            if (glm::dot(plane, normal) >= settings.plane_similarity) return false;
        if (planes.size() >= settings.max_planes) return false;
        planes.push_back(normal);
        return true;
    }

    // Pushes the shape out of what it overlaps; the first round reports the surfaces.
    glm::vec3 depenetrate(glm::vec3 position) const {
        for (int round = 0; round < settings.depenetration_iterations; ++round) {
            glm::vec3 correction(0.0f);
            float deepest = 0.0f;
            for (const Contact& contact : world.contacts(shape, {position, rotation}, 0.0f, filter)) {
                const float depth = -contact.distance;
                if (depth <= settings.max_depenetration_error || depth > settings.penetration_rejection) continue;
                if (round == 0) report(contact.id, contact.normal, contact.collider);
                deepest = std::max(deepest, depth);
                // Contacts share the push: only what earlier ones left of this depth is added.
                const float left = depth - glm::dot(correction, contact.normal);
                if (left > 0.0f) correction += contact.normal * left;
            }
            if (deepest <= settings.max_depenetration_error) break;
            position += correction;
        }
        return position;
    }

    // Adds and reports the surfaces within two skins of the shape, and moves it back to one skin
    // from those it came closer to (sweeps stop slightly early or late on some surfaces).
    glm::vec3 gather(glm::vec3 position) {
        glm::vec3 correction(0.0f);
        for (const Contact& contact : world.contacts(shape, {position, rotation}, 2.0f * settings.skin, filter)) {
            if (add_plane(contact.normal)) report(contact.id, contact.normal, contact.collider);
            const float left = settings.skin - contact.distance - glm::dot(correction, contact.normal);
            if (left > 0.0f && -contact.distance <= settings.penetration_rejection) correction += contact.normal * left;
        }
        return position + correction;
    }
};

}  // namespace

glm::vec3 project_velocity(glm::vec3 velocity, std::span<const glm::vec3> planes) {
    const auto allowed = [&](glm::vec3 v) {
        return std::all_of(planes.begin(), planes.end(),
                           [&](glm::vec3 n) { return glm::dot(v, n) >= -leave_tolerance; });
    };
    if (allowed(velocity)) return velocity;
    for (glm::vec3 n : planes) {
        const float into = glm::dot(velocity, n);
        if (into >= 0.0f) continue;
        const glm::vec3 slid = velocity - n * into;
        if (allowed(slid)) return slid;
    }
    for (std::size_t i = 0; i < planes.size(); ++i)
        for (std::size_t j = i + 1; j < planes.size(); ++j) {
            const glm::vec3 crease = glm::cross(planes[i], planes[j]);
            const float length = glm::length(crease);
            if (length < 1e-6f) continue;
            const glm::vec3 axis = crease / length;
            const glm::vec3 slid = axis * glm::dot(velocity, axis);
            if (allowed(slid)) return slid;
        }
    return glm::vec3(0.0f);
}

SlideResult move_and_slide(const CollisionWorld& world, const ConvexShape& shape, const Pose& pose, glm::vec3 velocity,
                           float dt, const SlideSettings& settings, const QueryFilter& filter,
                           const SlideCallback& on_contact) {
    Mover mover{world, shape, glm::normalize(pose.rotation), settings, filter, on_contact, {}};
    for (glm::vec3 plane : settings.initial_planes) mover.add_plane(glm::normalize(plane));
    glm::vec3 position = mover.depenetrate(pose.position);
    float remaining = dt;
    for (int i = 0; i < settings.iterations; ++i) {
        const glm::vec3 motion = velocity * remaining;
        const float length = glm::length(motion);
        if (!(length >= settings.min_sweep)) break;
        const glm::vec3 direction = motion / length;
        auto hit = world.cast_shape(shape, {position, mover.rotation}, direction, length + settings.skin, filter);
        if (!hit) {
            position += motion;
            break;
        }
        // Move until touching, then back off along the surface normal to keep one skin of air.
        const float travel = std::min(hit->distance, length);
        position += direction * hit->distance + hit->normal * settings.skin;
        remaining *= 1.0f - travel / length;
        mover.add_plane(hit->normal);
        mover.report(hit->id, hit->normal, hit->collider);
        position = mover.gather(position);
        velocity = project_velocity(velocity, mover.planes);
    }
    return {mover.depenetrate(position), velocity};
}

}  // namespace engine::physics
