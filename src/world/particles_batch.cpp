// Drawing: the live particles grouped by texture, blend mode and render layers, each group one
// mesh of camera-ready quads (four world-space vertices per particle with the frame's texture
// coordinates and the particle's colour) drawn by the particle material in one draw call.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/draw_components.hpp"
#include "src/world/particles.hpp"

namespace brickfire::particles {

namespace {

using engine::asset::AlphaMode;
using engine::math::Transform;

// The corners and texture coordinates of the shared 1 x 1 quad (ParticleQuad), in its order.
constexpr glm::vec2 quad_corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
constexpr glm::vec2 quad_uvs[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
constexpr uint32_t quad_indices[6] = {0, 1, 2, 0, 2, 3};

// The vertices of a group's particles, four each, in the order the mesh wants them.
struct Vertices {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colours;

    size_t quads() const { return positions.size() / 4; }
    void clear() {
        positions.clear();
        uvs.clear();
        colours.clear();
    }
};

// The particles of one batch key this frame.
struct Group {
    engine::asset::Handle<engine::asset::Image> texture;
    AlphaMode blend = AlphaMode::Add;
    uint64_t layers = 1;
    Vertices vertices;
    std::vector<float> distances;  // per quad, from the camera; kept for blended groups only
    bool kept = false;             // an existing batch entity serves it
};

// Reused between runs so that a steady effect does not allocate every frame.
struct BatchScratch {
    std::vector<Group> groups;
    std::vector<std::pair<float, uint32_t>> order;  // for sorting a blended group
};

bool is_visible(const engine::math::InheritedVisibility* inherited, const engine::math::Visibility* own) {
    if (inherited != nullptr) {
        return inherited->visible;
    }
    return own == nullptr || *own != engine::math::Visibility::Hidden;
}

Group& group_for(std::vector<Group>& groups, const Particle& particle, uint64_t layers, size_t& last) {
    auto matches = [&](const Group& g) {
        return g.texture == particle.texture && g.blend == particle.blend && g.layers == layers;
    };
    // Particles of one emitter come together: the last group is usually the right one.
    if (last < groups.size() && matches(groups[last])) {
        return groups[last];
    }
    auto found = std::find_if(groups.begin(), groups.end(), matches);
    if (found == groups.end()) {
        groups.push_back(Group{.texture = particle.texture, .blend = particle.blend, .layers = layers});
        found = groups.end() - 1;
    }
    last = static_cast<size_t>(found - groups.begin());
    return *found;
}

// Appends the particle's quad: the 1 x 1 quad placed by its transform, with its frame and colour.
// Flattened: it runs for every particle, and the vector helpers it calls are small.
[[gnu::flatten]] void append_quad(Vertices& out, const Transform& transform, const ParticleLook& look) {
    const glm::vec3 axis_x = transform.rotation * glm::vec3(transform.scale.x, 0.0f, 0.0f);
    const glm::vec3 axis_y = transform.rotation * glm::vec3(0.0f, transform.scale.y, 0.0f);
    for (size_t c = 0; c < 4; ++c) {
        out.positions.push_back(transform.translation + quad_corners[c].x * axis_x + quad_corners[c].y * axis_y);
        out.uvs.push_back(quad_uvs[c] * look.uv_scale + look.uv_offset);
        out.colours.push_back(look.colour);
    }
}

void gather(engine::Sys& sys, std::vector<Group>& groups, const std::optional<CameraView>& camera) {
    size_t last = 0;
    for (auto [entity, particle, transform, layers, inherited, own] :
         sys.query<Particle, Transform, engine::ecs::Opt<engine::render::RenderLayers>,
                   engine::ecs::Opt<engine::math::InheritedVisibility>, engine::ecs::Opt<engine::math::Visibility>>()) {
        // A particle not yet updated has scale 0 and shows nothing.
        if (!is_visible(inherited, own) || transform.scale.x == 0.0f || transform.scale.y == 0.0f) {
            continue;
        }
        Group& group = group_for(groups, particle, layers ? layers->mask : engine::render::RenderLayers{}.mask, last);
        append_quad(group.vertices, transform, particle.look);
        if (group.blend == AlphaMode::Blend) {
            // The sort needs comparable keys: a NaN distance counts as 0.
            const float distance = camera ? glm::distance(camera->position, transform.translation) : 0.0f;
            group.distances.push_back(std::isnan(distance) ? 0.0f : distance);
        }
    }
}

// Writes `vertices` into `mesh`, farthest quad first when `distances` are given (equally far ones
// keep their order). Unordered vertices trade storage with the mesh instead of being copied.
void fill_mesh(engine::asset::Mesh& mesh, Vertices& vertices, const std::vector<float>& distances,
               std::vector<std::pair<float, uint32_t>>& order) {
    const size_t quads = vertices.quads();
    if (distances.empty()) {
        std::swap(mesh.positions, vertices.positions);
        std::swap(mesh.uv0, vertices.uvs);
        std::swap(mesh.colors, vertices.colours);
    } else {
        order.resize(quads);
        for (size_t q = 0; q < quads; ++q) {
            order[q] = {-distances[q], static_cast<uint32_t>(q)};
        }
        std::sort(order.begin(), order.end());
        mesh.positions.resize(quads * 4);
        mesh.uv0.resize(quads * 4);
        mesh.colors.resize(quads * 4);
        for (size_t q = 0; q < quads; ++q) {
            const size_t from = size_t{order[q].second} * 4;
            for (size_t c = 0; c < 4; ++c) {
                mesh.positions[q * 4 + c] = vertices.positions[from + c];
                mesh.uv0[q * 4 + c] = vertices.uvs[from + c];
                mesh.colors[q * 4 + c] = vertices.colours[from + c];
            }
        }
    }
    auto* indices = std::get_if<std::vector<uint32_t>>(&mesh.indices);
    if (indices == nullptr || indices->size() != quads * 6) {
        std::vector<uint32_t> fresh(quads * 6);
        for (size_t i = 0; i < fresh.size(); ++i) {
            fresh[i] = static_cast<uint32_t>(i / 6 * 4) + quad_indices[i % 6];
        }
        mesh.indices = std::move(fresh);
    }
}

std::string_view shader_for(AlphaMode blend) {
    if (blend == AlphaMode::Blend) {
        return alpha_shader;
    }
    return blend == AlphaMode::Multiply ? multiply_shader : additive_shader;
}

// A new batch entity for `group`, drawing `mesh`.
void spawn_batch(engine::Sys& sys, const Group& group, engine::asset::Handle<engine::asset::Mesh> mesh) {
    engine::render::CustomMaterial3d material;
    material.shader = std::string(shader_for(group.blend));
    material.textures[0] = group.texture;
    material.alpha_mode = group.blend;
    material.cull_back_faces = false;
    sys.commands().spawn(ParticleBatch{group.texture, group.blend, group.layers, mesh}, engine::render::Mesh3d{mesh},
                         std::move(material), engine::render::RenderLayers{group.layers}, Transform{},
                         engine::math::GlobalTransform{}, engine::math::Visibility::Inherited,
                         engine::math::InheritedVisibility{});
}

}  // namespace

void build_particle_batches(engine::Sys& sys) {
    BatchScratch& scratch = sys.local<BatchScratch>();
    std::vector<Group>& groups = scratch.groups;
    for (Group& group : groups) {
        group.vertices.clear();
        group.distances.clear();
        group.kept = false;
    }
    gather(sys, groups, find_particle_camera(sys));
    auto& meshes = sys.res_mut<engine::asset::Assets<engine::asset::Mesh>>();
    for (auto [entity, batch] : sys.query<ParticleBatch>()) {
        auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
            return g.texture == batch.texture && g.blend == batch.blend && g.layers == batch.layers && !g.kept;
        });
        if (group == groups.end() || group->vertices.quads() == 0) {
            sys.commands().despawn(entity);  // its particles are gone; the mesh goes with it
            continue;
        }
        group->kept = true;
        if (engine::asset::Mesh* mesh = meshes.get_mut(batch.mesh)) {
            fill_mesh(*mesh, group->vertices, group->distances, scratch.order);
        }
    }
    for (Group& group : groups) {
        if (!group.kept && group.vertices.quads() > 0) {
            engine::asset::Mesh mesh;
            fill_mesh(mesh, group.vertices, group.distances, scratch.order);
            spawn_batch(sys, group, meshes.add(std::move(mesh)));
            group.kept = true;
        }
    }
    // Groups without particles this frame are forgotten; the texture handles go with them.
    std::erase_if(groups, [](const Group& g) { return !g.kept; });
}

}  // namespace brickfire::particles
