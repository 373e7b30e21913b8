/*
 * Copies what a frame needs out of the ECS world into an ExtractedFrame, then decides per view
 * what is drawn and in which order. Draws are stored once, and views refer to them and to lights
 * by index, so neither list may be reordered once culling has run. Culling also yields one flag
 * per draw, set if some view draws it, which is finally written back to the entities as
 * ViewVisibility. The steps in `extract_frame` depend on each other: culling needs the views,
 * lights and draws in place.
 */
#include "engine/render/extract.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include <glm/glm.hpp>

#include "engine/asset/assets.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/extract_parts.hpp"
#include "engine/render/frustum.hpp"
#include "engine/render/shadows.hpp"

namespace engine::render {

namespace extract_parts {

namespace {

using ecs::Opt;

// The inherited state decides alone when present; the entity's own setting counts only without it.
// With neither component the entity is visible.
bool is_visible(const math::InheritedVisibility* inherited, const math::Visibility* own) {
    if (inherited != nullptr) {
        return inherited->visible;
    }
    return own == nullptr || *own != math::Visibility::Hidden;
}

// Mask goes with the opaque draws, which are grouped by state; the other modes are sorted by
// distance.
bool is_transparent(asset::AlphaMode mode) {
    return mode != asset::AlphaMode::Opaque && mode != asset::AlphaMode::Mask;
}

// Appends the skin's joint matrices; false when a joint entity has no placement.
bool append_joints(const ecs::World& world, const SkinnedMesh& skin, ExtractedFrame& frame, DrawItem& draw) {
    // All skins share one joint list: if 30 matrices are already stored, this skin starts at
    // offset 30.
    draw.joint_offset = static_cast<uint32_t>(frame.joints.size());
    draw.joint_count = static_cast<uint32_t>(skin.joints.size());
    for (size_t i = 0; i < skin.joints.size(); ++i) {
        const auto* joint = world.get<math::GlobalTransform>(skin.joints[i]);
        const glm::mat4 bind = skin.inverse_bind_matrices && i < skin.inverse_bind_matrices->size()
                                   ? (*skin.inverse_bind_matrices)[i]
                                   : glm::mat4(1.0f);
        // One matrix is pushed per joint even when the joint has no GlobalTransform, so vertex
        // joint indices stay aligned with the list.
        frame.joints.push_back(joint ? joint->matrix * bind : bind);
    }
    if (!skin.joints.empty()) {
        // Skinned vertices follow the joints rather than the entity, so this replaces the
        // handedness taken from the model matrix. The first joint speaks for the whole skin.
        draw.mirrored = glm::determinant(glm::mat3(frame.joints[draw.joint_offset])) < 0.0f;
    }
    // A skin with an empty joint list gives false, and the caller then bounds and culls the mesh
    // like an unskinned one.
    return draw.joint_count > 0;
}

void set_lightmap(const Lightmap& lightmap, DrawItem& draw) {
    draw.lightmap = lightmap.image.id();
    draw.lightmap_rect = glm::vec4(lightmap.uv_min, lightmap.uv_max);
    draw.lightmap_bicubic = lightmap.bicubic;
}

}  // namespace

// The frame has room for one volume: the first usable one in query order is taken and the rest are
// ignored. If none is usable, `frame.volume` stays as it was.
void extract_volume(ecs::World& world, ExtractedFrame& frame) {
    for (auto [entity, volume, probe, global, layers] :
         world.query<IrradianceVolume, LightProbe, math::GlobalTransform, Opt<RenderLayers>>()) {
        const glm::mat4& box = global.matrix;
        if (volume.voxels.is_none() || glm::determinant(glm::mat3(box)) == 0.0f) {
            continue;  // a flat box holds nothing
        }
        ExtractedVolume out;
        out.image = volume.voxels.id();
        // The entity's transform maps the unit cube to the world, so the inverse takes world
        // positions into the cube. The determinant test above guarantees that it exists.
        out.from_world = glm::inverse(box);
        out.falloff = glm::clamp(probe.falloff, glm::vec3(0.0f), glm::vec3(1.0f));
        out.intensity = volume.intensity;
        out.affects_lightmapped_meshes = volume.affects_lightmapped_meshes;
        out.layers = layers ? layers->mask : RenderLayers{}.mask;
        frame.volume = out;
        return;
    }
}

void extract_draws(ecs::World& world, ExtractedFrame& frame) {
    const auto* meshes = world.resource<asset::Assets<asset::Mesh>>();
    const auto* materials = world.resource<asset::Assets<asset::StandardMaterial>>();
    if (meshes == nullptr) {
        return;
    }
    // Local bounds are computed once per mesh and reused for its other instances in this call.
    std::unordered_map<asset::AssetId, std::optional<asset::Aabb>> boxes;
    // Neighbouring entities often share a mesh or material: remember the last lookups.
    std::pair<asset::AssetId, const asset::Mesh*> last_mesh{0, nullptr};
    std::pair<asset::AssetId, const asset::StandardMaterial*> last_material{0, nullptr};
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    for (auto [entity, mesh3d, global, standard, custom, skin, layers, inherited, own, lightmap] :
         world.query<Mesh3d, math::GlobalTransform, Opt<MeshMaterial3d>, Opt<CustomMaterial3d>, Opt<SkinnedMesh>,
                     Opt<RenderLayers>, Opt<math::InheritedVisibility>, Opt<math::Visibility>, Opt<Lightmap>>()) {
        if (!is_visible(inherited, own)) {
            continue;
        }
        // The cache starts with id 0 and no mesh, so id 0 is looked up each time instead of
        // matching that empty entry.
        if (last_mesh.first != mesh3d.mesh.id() || last_mesh.first == 0) {
            last_mesh = {mesh3d.mesh.id(), meshes->get(mesh3d.mesh)};
        }
        const asset::Mesh* mesh = last_mesh.second;
        if (mesh == nullptr || mesh->vertex_count() == 0) {
            continue;
        }
        DrawItem draw;
        draw.entity = entity;
        draw.mesh = mesh3d.mesh.id();
        draw.model = global.matrix;
        draw.layers = layers ? layers->mask : RenderLayers{}.mask;
        draw.mirrored = glm::determinant(glm::mat3(global.matrix)) < 0.0f;
        // A custom material takes precedence over a standard one on the same entity, and such a
        // draw gets no lightmap.
        if (custom != nullptr) {
            // The size before the push is the index the copied material is about to get.
            draw.custom = static_cast<int32_t>(frame.custom_materials.size());
            draw.alpha_mode = custom->alpha_mode;
            frame.custom_materials.push_back(*custom);
        } else {
            if (standard && materials && last_material.first != standard->material.id()) {
                last_material = {standard->material.id(), materials->get(standard->material)};
            }
            const asset::StandardMaterial* material = standard && materials ? last_material.second : nullptr;
            // Meshes without a loaded standard material are left out. This happens before joints
            // are appended, so a skipped entity leaves no matrices behind.
            if (material == nullptr) {
                continue;
            }
            draw.material = standard->material.id();
            draw.alpha_mode = material->alpha_mode;
            // A lightmap whose image isn't in the store is ignored, and the mesh is drawn without
            // it.
            if (lightmap != nullptr && images != nullptr && images->contains(lightmap->image.id())) {
                set_lightmap(*lightmap, draw);
            }
        }
        // Joints can carry vertices outside the mesh's unposed box, so skinned draws get no bounds
        // and skip the frustum test.
        if (skin != nullptr && append_joints(world, *skin, frame, draw)) {
            draw.cullable = false;
        } else {
            auto [it, fresh] = boxes.try_emplace(draw.mesh);
            if (fresh) {
                it->second = mesh->compute_aabb();
            }
            draw.bounds = transform_aabb(it->second.value_or(asset::Aabb{}), draw.model);
        }
        frame.draws.push_back(draw);
    }
}

// Fills each view's draw and light lists; the result is parallel to `frame.draws`. The lists are
// appended to, so the views must arrive with them empty.
std::vector<bool> cull_views(ExtractedFrame& frame) {
    std::vector<bool> drawn(frame.draws.size(), false);
    for (ExtractedView& view : frame.views) {
        const Frustum frustum = Frustum::from_view_projection(view.view_projection);
        std::vector<std::pair<float, uint32_t>> transparent;
        for (uint32_t i = 0; i < frame.draws.size(); ++i) {
            const DrawItem& draw = frame.draws[i];
            // Layers are compared as bits: a draw on layer 1 (mask 2) is dropped by a view that
            // sees only layer 0 (mask 1).
            if ((draw.layers & view.layers) == 0 || (draw.cullable && !frustum.intersects(draw.bounds))) {
                continue;
            }
            drawn[i] = true;
            if (is_transparent(draw.alpha_mode)) {
                // Distance is measured to the middle of the bounds. Draws that aren't cullable
                // have none set, so their model translation is used.
                const glm::vec3 center =
                    draw.cullable ? (draw.bounds.min + draw.bounds.max) * 0.5f : glm::vec3(draw.model[3]);
                transparent.emplace_back(glm::distance(center, view.position), i);
            } else {
                view.opaque.push_back(i);
            }
        }
        // Fewer state changes: same material and mesh next to each other.
        std::stable_sort(view.opaque.begin(), view.opaque.end(), [&](uint32_t a, uint32_t b) {
            const DrawItem &x = frame.draws[a], &y = frame.draws[b];
            return std::tie(x.custom, x.material, x.lightmap, x.mesh) <
                   std::tie(y.custom, y.material, y.lightmap, y.mesh);
        });
        // Blending needs what lies behind to be drawn already, so the farthest comes first:
        // distances 2, 9, 5 are drawn as 9, 5, 2.
        std::stable_sort(transparent.begin(), transparent.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [distance, index] : transparent) {
            view.transparent.push_back(index);
        }
        // Once the view holds `max_view_lights`, further matching lights are dropped; those
        // earliest in `frame.lights` win, not the nearest or brightest.
        for (uint32_t i = 0; i < frame.lights.size() && view.lights.size() < max_view_lights; ++i) {
            if ((frame.lights[i].layers & view.layers) != 0) {
                view.lights.push_back(i);
            }
        }
    }
    return drawn;
}

}  // namespace extract_parts

namespace {

// Entities with a mesh that were hidden, skipped or culled keep a 0 in the table and are therefore
// written as not visible.
void write_view_visibility(ecs::World& world, const ExtractedFrame& frame, const std::vector<bool>& drawn) {
    // Indexed by entity index: a flat table is far cheaper than hashing thousands of entities.
    std::vector<uint8_t> was_drawn(world.entities().index_bound(), 0);
    for (size_t i = 0; i < frame.draws.size(); ++i) {
        was_drawn[frame.draws[i].entity.index] |= drawn[i] ? 1 : 0;
    }
    // Adding a component can move an entity's storage, so insertions wait until the query loop is
    // over.
    std::vector<ecs::Entity> missing;
    for (auto [entity, mesh, visibility] : world.query<Mesh3d, ecs::Opt<math::ViewVisibility>>()) {
        const bool visible = was_drawn[entity.index] != 0;
        if (visibility == nullptr) {
            missing.push_back(entity);
        } else if (visibility->visible != visible) {
            world.get_mut<math::ViewVisibility>(entity)->visible = visible;
        }
    }
    for (ecs::Entity entity : missing) {
        world.insert(entity, math::ViewVisibility{was_drawn[entity.index] != 0});
    }
}

}  // namespace

void extract_frame(ecs::World& world, glm::uvec2 window_size, ExtractedFrame& frame) {
    // The frame object is reused between calls, and the extraction steps append, so leftovers
    // would be drawn again. Resetting the volume matters as well, since it's only assigned when
    // one is found.
    frame.views.clear();
    frame.draws.clear();
    frame.custom_materials.clear();
    frame.lights.clear();
    frame.joints.clear();
    frame.shadow_casters.clear();
    frame.volume.reset();
    extract_parts::extract_views(world, window_size, frame);
    extract_parts::extract_lights(world, frame);
    extract_parts::extract_volume(world, frame);
    extract_parts::extract_draws(world, frame);
    // The flags match `frame.draws` by position, so the list has to keep its order until the
    // visibility is written.
    const std::vector<bool> drawn = extract_parts::cull_views(frame);
    plan_shadows(frame);
    write_view_visibility(world, frame, drawn);
}

}  // namespace engine::render
