// Recording a frame: per-view uniforms, then each view's opaque, transparent and debug draws.

#include <cstring>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/render/custom_shaders.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/gpu_layout.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/view_environment.hpp"

namespace engine::render {

namespace {

// Builds one view's uniform block from the frame's extracted data. The block starts zeroed, so a
// feature the view lacks stays at 0 unless code below writes another marker for it. Light i here
// is the view's own light i, looked up in the frame's shared list through view.lights.
gpu_layout::ViewUniform view_uniform(const ExtractedFrame& frame, const ExtractedView& view, bool volume_ready) {
    gpu_layout::ViewUniform u{};
    u.view_projection = view.view_projection;
    u.camera_position = glm::vec4(view.position, 1.0f);
    // The second value is 1 only for a tonemapped view that is not HDR. An HDR view gets 0 even
    // with tonemap on, because its picture still goes through post_->resolve after drawing. The
    // third value is the number of light entries filled below.
    u.params = {view.exposure, view.tonemap && !view.post.hdr ? 1.0f : 0.0f, float(view.lights.size()), 0.0f};
    u.ambient = glm::vec4(frame.ambient, 0.0f);
    if (view.fog) {
        const FogFalloff& f = view.fog->falloff;
        u.fog_color = view.fog->color;
        // The kind is stored plus one so that 0 can mean no fog: the kind with enum value 0 is
        // written as 1.0, while a view without fog keeps 0.0.
        u.fog_params = {float(static_cast<int>(f.kind) + 1), f.start, f.end, f.density};
    }
    for (size_t i = 0; i < view.lights.size(); ++i) {
        const ExtractedLight& light = frame.lights[view.lights[i]];
        u.lights[i].position_range = glm::vec4(light.position, light.range);
        u.lights[i].color_kind = glm::vec4(light.color, float(static_cast<int>(light.kind)));
        u.lights[i].direction_radius = glm::vec4(light.direction, light.radius);
        u.lights[i].spot = {light.cos_inner, light.cos_outer, 0.0f, 0.0f};
        // Layer 0 is a real shadow layer, so -1 marks a light without one. The loop below
        // overwrites it when a shadow of this view names the same frame light index.
        u.lights[i].shadow = {-1.0f, 0.0f, 0.0f, 0.0f};
        for (size_t layer = 0; layer < view.shadows.size(); ++layer) {
            if (view.shadows[layer].light == view.lights[i]) {
                u.lights[i].shadow = {float(layer), light.shadow_depth_bias, light.shadow_normal_bias, 0.0f};
                u.shadow_view_projections[layer] = view.shadows[layer].view_projection;
            }
        }
    }
    write_view_environment(frame, view, volume_ready, u);
    return u;
}

}  // namespace

// Fills the frame slot's mapped buffers with everything the recorded commands will index. Sizes
// are totalled first and reserved in one call, since the writes below do no bounds checks of their
// own. On failure nothing has been written.
Status Renderer::upload_frame_data(const ExtractedFrame& frame, const ecs::World& world, FrameSlot& slot) {
    const auto* gizmos = world.resource<Gizmos>();
    const size_t line_vertices = gizmos ? gizmos->vertices.size() : 0;
    // This total must cover each append below: both lists of every view plus the casters, which
    // take one instance each however many lights they are drawn for.
    size_t instance_count = frame.shadow_casters.size();
    for (const ExtractedView& view : frame.views) {
        instance_count += view.opaque.size() + view.transparent.size();
    }
    // Each count is raised to at least 1, so an empty frame never asks for a zero-sized buffer,
    // which Vulkan does not allow.
    if (Status s = slot.reserve(*gpu_, view_stride_ * std::max<size_t>(frame.views.size(), 1),
                                sizeof(glm::mat4) * std::max<size_t>(frame.joints.size(), 1),
                                sizeof(float) * 7 * std::max<size_t>(line_vertices, 1),
                                sizeof(gpu_layout::Instance) * std::max<size_t>(instance_count, 1));
        !s) {
        return s;
    }
    const bool volume = volume_ready(frame, *textures_, world.resource<asset::Assets<asset::Image>>());
    for (size_t i = 0; i < frame.views.size(); ++i) {
        gpu_layout::ViewUniform u = view_uniform(frame, frame.views[i], volume);
        // The jitter depends on the frame number, so it changes between frames. It touches only
        // the camera matrix in the uniform; the shadow matrices and the extracted view keep their
        // values.
        if (frame.views[i].post.temporal_anti_aliasing) {
            u.view_projection = PostChain::jittered(u.view_projection, frame.views[i].viewport.size, frame_number_);
        }
        // Blocks lie view_stride_ apart rather than sizeof(u), because record_view selects view i
        // with the dynamic offset i * view_stride_. Both places must use the same stride.
        std::memcpy(slot.views.mapped() + i * view_stride_, &u, sizeof(u));
    }
    if (!frame.joints.empty()) {
        std::memcpy(slot.joints.mapped(), frame.joints.data(), frame.joints.size() * sizeof(glm::mat4));
    }
    // Instances in the order record_views walks the views' lists, then the shadow casters.
    auto* instances = reinterpret_cast<gpu_layout::Instance*>(slot.instances.mapped());
    // One counter runs through all the lists. Nothing is skipped here, not even draws of views
    // that will not be recorded, so the position of an instance follows from the list sizes alone.
    size_t next = 0;
    auto append = [&](const std::vector<uint32_t>& list) {
        for (uint32_t index : list) {
            instances[next++] = gpu_layout::instance_of(frame.draws[index]);
        }
    };
    for (const ExtractedView& view : frame.views) {
        append(view.opaque);
        append(view.transparent);
    }
    append(frame.shadow_casters);
    for (size_t i = 0; i < line_vertices; ++i) {
        const GizmoVertex& v = gizmos->vertices[i];
        // Line vertices are packed as seven floats, 28 bytes each, whatever padding GizmoVertex
        // has. This matches the size reserved above.
        const float packed[7] = {v.position.x, v.position.y, v.position.z, v.color.r, v.color.g, v.color.b, v.color.a};
        std::memcpy(slot.lines.mapped() + i * sizeof(packed), packed, sizeof(packed));
    }
    return {};
}

namespace {

// Whether no later view of the frame draws into the target of view `index`.
bool last_on_target(const ExtractedFrame& frame, size_t index) {
    for (size_t later = index + 1; later < frame.views.size(); ++later) {
        if (frame.views[later].target.same_as(frame.views[index].target)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Records the views in extraction order, giving each the instance range that upload_frame_data
// wrote for it. Must run after that upload and with the same frame, as the ranges are recomputed
// from list sizes instead of being stored.
void Renderer::record_views(const ExtractedFrame& frame, ecs::World& world, FrameSlot& slot) {
    const uint32_t slot_index = static_cast<uint32_t>(frame_number_ % frames_in_flight);
    uint32_t next_instance = 0;
    uint32_t caster_instance = 0;
    // Casters follow the draws of all views. With one view of 3 opaque and 1 transparent draws and
    // another of 2 and 0, the first caster is instance 6.
    for (const ExtractedView& view : frame.views) {
        caster_instance += static_cast<uint32_t>(view.opaque.size() + view.transparent.size());
    }
    std::vector<uint32_t> last_views;  // of each drawn target
    for (size_t i = 0; i < frame.views.size(); ++i) {
        const ExtractedView& view = frame.views[i];
        const uint32_t instance = next_instance;
        // The counter moves on before the target is checked. A skipped view still owns its
        // instances, and without this the views after it would read the wrong ones.
        next_instance += static_cast<uint32_t>(view.opaque.size() + view.transparent.size());
        ViewTarget* target = target_of(view.target);
        if (target == nullptr) {
            continue;
        }
        record_view(frame, world, slot, i, *target, instance, caster_instance);
        if (last_on_target(frame, i)) {
            last_views.push_back(static_cast<uint32_t>(i));
        }
        // An image target is made readable as soon as its view is recorded, so later views in the
        // same frame can sample it in their materials.
        if (view.target.kind == RenderTarget::Kind::Image) {
            target->finish(slot.cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
    }
    // Overlays come after every camera, so any of them can show any image target's new picture.
    record_overlays(frame, world, last_views, slot.cmd, slot_index);
}

// Records one view from its shadow maps to its finished picture. `instance` is the view's first
// instance and is a local copy: record_draws advances it through the opaque list, so the
// transparent list carries on from there.
void Renderer::record_view(const ExtractedFrame& frame, ecs::World& world, FrameSlot& slot, size_t index,
                           ViewTarget& target, uint32_t instance, uint32_t caster_instance) {
    const ExtractedView& view = frame.views[index];
    const auto* gizmos = world.resource<Gizmos>();
    const bool four_samples = (gpu_->properties().limits.framebufferColorSampleCounts & VK_SAMPLE_COUNT_4_BIT) != 0;
    // A view that keeps earlier cameras' picture draws single-sampled: its multisampled
    // image would not hold that picture.
    const uint32_t samples = view.samples == 4 && view.clear && four_samples ? 4 : 1;
    const auto offset = static_cast<uint32_t>(index * view_stride_);
    // Shadow passes open their own rendering, which cannot be nested, so they come before begin.
    // The maps are shared by all views and overwritten by each shadowed one, so they must be drawn
    // right before the view that samples them.
    if (!view.shadows.empty()) {
        record_shadows(frame, world, view, slot, offset, caster_instance);
    }
    // An HDR view draws into an intermediate picture; otherwise this stays null and the view draws
    // straight into its target.
    PostTarget* picture = view.post.hdr ? post_->picture(view) : nullptr;
    if (Status s =
            picture ? picture->begin(*gpu_, slot.cmd, view, samples) : target.begin(*gpu_, slot.cmd, view, samples);
        !s) {
        log::get("engine::render")->warn("camera not drawn: {}", s.error());
        return;
    }
    // Set 0 is bound after the shadow passes because they bind it through their own pipeline
    // layout. The offset picks this view's uniform block.
    vkCmdBindDescriptorSets(slot.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layouts_.pipeline, 0, 1, &slot.view_set.set, 1,
                            &offset);
    // Pipelines must match the sample count and colour format of the rendering just begun, so both
    // come from the same choices. resolve_draw copies this base for each new material and replaces
    // the fragment shader for custom ones.
    PipelineVariant base;
    base.samples = samples == 4 ? VK_SAMPLE_COUNT_4_BIT : VK_SAMPLE_COUNT_1_BIT;
    base.color_format = picture ? PostTarget::format : target.format();
    base.fragment = view.shadows.empty() ? modules_.pbr_frag : modules_.pbr_shadowed_frag;
    record_draws(frame, world, view.opaque, slot.cmd, base, instance);
    // The sky goes between the two lists so that transparent surfaces blend over it rather than
    // being covered by it.
    sky_->record(slot.cmd, view, *textures_, world.resource<asset::Assets<asset::Image>>(),
                 {base.samples, base.color_format}, static_cast<uint32_t>(frame_number_ % frames_in_flight),
                 frame_number_);
    record_draws(frame, world, view.transparent, slot.cmd, base, instance);
    // Gizmos appear only in window views. record_gizmos binds no vertices itself, so the line
    // buffer has to be bound here first, replacing the last mesh's buffer.
    if (gizmos && !gizmos->vertices.empty() && view.target.kind == RenderTarget::Kind::Window) {
        VkDeviceSize zero = 0;
        VkBuffer lines = slot.lines.handle();
        vkCmdBindVertexBuffers(slot.cmd, 0, 1, &lines, &zero);
        record_gizmos(frame, slot.cmd, base, static_cast<uint32_t>(gizmos->vertices.size()));
    }
    if (picture == nullptr) {
        target.end(slot.cmd);
        return;
    }
    // On this path the target itself was never begun. post_->resolve takes the finished picture to
    // it, so the picture's rendering must end first.
    picture->end(slot.cmd);
    // The ramp stays a default binding unless the view has chromatic aberration with a colour
    // table set.
    TextureBinding ramp;
    if (view.post.chromatic_aberration && !view.post.chromatic_aberration->color_lut.is_none()) {
        ramp = textures_->resolve(view.post.chromatic_aberration->color_lut,
                                  world.resource<asset::Assets<asset::Image>>(), TextureFallback::White);
    }
    post_->resolve(slot.cmd, view, *picture, target, ramp);
}

void Renderer::record_gizmos(const ExtractedFrame&, VkCommandBuffer cmd, const PipelineVariant& base, uint32_t count) {
    VkPipeline pipeline = pipelines_->lines(base.samples, base.color_format);
    // Without a pipeline the lines are left out and the rest of the view goes on.
    if (pipeline == VK_NULL_HANDLE) {
        return;
    }
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
    vkCmdDraw(cmd, count, 1, 0, 0);
}

// Returns the module for a custom fragment shader, creating it on first use. Null means it is
// unregistered or could not be created; resolve_draw then leaves the descriptor set null, and the
// draw is skipped.
VkShaderModule Renderer::custom_module(const std::string& name, const ecs::World& world) {
    if (auto it = custom_modules_.find(name); it != custom_modules_.end()) {
        return it->second;
    }
    const auto* shaders = world.resource<CustomShaders>();
    auto found = shaders ? shaders->fragments.find(name) : decltype(shaders->fragments.end()){};
    VkShaderModule module = VK_NULL_HANDLE;
    // The null test has to come first: without the resource, `found` is a default iterator that
    // must not be compared with a real container's end.
    if (shaders == nullptr || found == shaders->fragments.end()) {
        log::get("engine::render")->warn("custom material shader \"{}\" is not registered; not drawn", name);
    } else if (auto made = create_shader_module(gpu_->device(), found->second); made) {
        module = *made;
    } else {
        log::get("engine::render")->warn("custom material shader \"{}\": {}", name, made.error());
    }
    custom_modules_[name] = module;  // failures are remembered so the warning comes once
    return module;
}

// Works out mesh, descriptor set and pipeline for one draw, starting from the state of the draw
// before it in the list. `before` must be the result for `previous`, even if that draw was
// skipped, since unchanged parts are taken over without a lookup. A null pipeline means the draw
// cannot be made.
Renderer::DrawState Renderer::resolve_draw(const ExtractedFrame& frame, const ecs::World& world, const DrawItem& draw,
                                           const DrawItem* previous, const DrawState& before,
                                           const PipelineVariant& base) {
    // Draws come grouped by material and mesh: lookups are repeated only when those change.
    const bool same_mesh = previous && previous->mesh == draw.mesh;
    // A non-negative `custom` is an index into the frame's custom materials. Such draws are always
    // looked up again, but can still share an instanced draw, because record_draws compares the
    // resulting handles.
    const bool same_material = previous && previous->material == draw.material && previous->lightmap == draw.lightmap &&
                               previous->custom < 0 && draw.custom < 0;
    DrawState state = before;
    if (!same_mesh) {
        const auto* meshes = world.resource<asset::Assets<asset::Mesh>>();
        const asset::Mesh* mesh_asset = meshes ? meshes->get(draw.mesh) : nullptr;
        state.mesh = mesh_asset ? meshes_->get(draw.mesh, *mesh_asset) : nullptr;
    }
    if (!same_material) {
        const auto* materials = world.resource<asset::Assets<asset::StandardMaterial>>();
        const auto* images = world.resource<asset::Assets<asset::Image>>();
        const uint32_t slot = static_cast<uint32_t>(frame_number_ % frames_in_flight);
        state.variant = base;
        // Clearing the set first means that a missing material or a failed custom shader leaves it
        // null, which rules out a pipeline below, instead of keeping the previous draw's set.
        state.set = VK_NULL_HANDLE;
        if (draw.custom >= 0) {
            const CustomMaterial3d& custom = frame.custom_materials[draw.custom];
            state.variant.fragment = custom_module(custom.shader, world);
            state.variant.cull_back = custom.cull_back_faces;
            if (state.variant.fragment) {
                state.set = materials_->custom(custom, images, slot, frame_number_);
            }
        } else if (const asset::StandardMaterial* material = materials ? materials->get(draw.material) : nullptr) {
            state.variant.cull_back = material->cull_back_faces && !material->double_sided;
            const BakedLight baked{draw.lightmap, frame.volume ? frame.volume->image : 0};
            state.set = materials_->standard(draw.material, *material, baked, images, slot, frame_number_);
        }
    }
    // `previous` is read here only when both flags are true, and that implies it is not null. The
    // flags are not enough alone, as mirroring and alpha mode belong to the draw and can differ
    // within one material.
    if (!same_mesh || !same_material || previous->mirrored != draw.mirrored ||
        previous->alpha_mode != draw.alpha_mode) {
        state.variant.alpha_mode = draw.alpha_mode;
        state.variant.mirrored = draw.mirrored;
        state.variant.topology = state.mesh ? state.mesh->topology : state.variant.topology;
        state.pipeline = state.set && state.mesh ? pipelines_->mesh(state.variant) : VK_NULL_HANDLE;
    }
    return state;
}

// Draws a list with as few binds and draw calls as its order allows. next_instance rises once per
// item, drawn or not, to keep step with the instance buffer.
void Renderer::record_draws(const ExtractedFrame& frame, const ecs::World& world, const std::vector<uint32_t>& draws,
                            VkCommandBuffer cmd, const PipelineVariant& base, uint32_t& next_instance) {
    // `bound` is what the command buffer holds, while `state` is the latest lookup and may be
    // undrawable. Starting `bound` empty makes each call bind everything anew, which the
    // transparent list needs after the sky has bound its own state.
    DrawState bound;
    DrawState state;
    const DrawItem* previous = nullptr;
    uint32_t run_start = 0;
    uint32_t run_count = 0;
    auto flush = [&] {
        if (run_count > 0) {
            vkCmdDrawIndexed(cmd, bound.mesh->index_count, run_count, 0, 0, run_start);
            run_count = 0;
        }
    };
    for (uint32_t index : draws) {
        const DrawItem& draw = frame.draws[index];
        state = resolve_draw(frame, world, draw, previous, state, base);
        previous = &draw;
        const uint32_t instance = next_instance++;
        if (state.pipeline == VK_NULL_HANDLE) {
            continue;
        }
        // The last condition requires consecutive instances. If draws 0 and 1 share a mesh, 2
        // cannot be drawn and 3 uses that mesh again, 0 + 2 is not 3, so a new run starts at 3 and
        // instance 2 is never drawn.
        if (run_count > 0 && state.pipeline == bound.pipeline && state.set == bound.set && state.mesh == bound.mesh &&
            run_start + run_count == instance) {
            ++run_count;  // the same mesh and material again: one more instance of the same draw
            continue;
        }
        // The pending run must be recorded before any bind below, or it would be drawn with the
        // next run's state.
        flush();
        if (state.pipeline != bound.pipeline) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, state.pipeline);
        }
        if (state.set != bound.set) {
            vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layouts_.pipeline, 1, 1, &state.set, 0,
                                    nullptr);
        }
        if (state.mesh != bound.mesh) {
            const VkDeviceSize zero = 0;
            const VkBuffer vertices = state.mesh->vertices.handle();
            vkCmdBindVertexBuffers(cmd, 0, 1, &vertices, &zero);
            vkCmdBindIndexBuffer(cmd, state.mesh->indices.handle(), 0, VK_INDEX_TYPE_UINT32);
        }
        bound = state;
        run_start = instance;
        run_count = 1;
    }
    flush();
}

}  // namespace engine::render
