/*
 * Copies cameras and lights from the world into the plain structs of an ExtractedFrame. A camera
 * becomes a view only if it is active and its target has a non-zero size. That size bounds the
 * viewport, the viewport gives the aspect ratio, and the aspect ratio feeds the projection matrix,
 * so those steps run in that order. Lights are appended as directional, then point, then spot,
 * which matters because a view keeps only the first max_view_lights in extraction order. Both
 * functions append to the frame's lists without emptying them first.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/glm.hpp>

#include "engine/asset/assets.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/extract_parts.hpp"
#include "engine/render/light.hpp"

namespace engine::render::extract_parts {

namespace {

using ecs::Opt;

// An empty result makes extract_views skip the camera: no window, no image store, no image for the
// handle, or a side of zero. The sizes that do come back are at least 1x1, which clamp_viewport
// needs for its subtraction of one.
std::optional<glm::uvec2> target_size(const ecs::World& world, const RenderTarget& target, glm::uvec2 window_size) {
    if (target.kind == RenderTarget::Kind::Window) {
        return window_size.x > 0 && window_size.y > 0 ? std::optional(window_size) : std::nullopt;
    }
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    const asset::Image* image = images ? images->get(target.image) : nullptr;
    if (image == nullptr || image->width == 0 || image->height == 0) {
        return std::nullopt;
    }
    return glm::uvec2(image->width, image->height);
}

Viewport clamp_viewport(const std::optional<Viewport>& wanted, glm::uvec2 size) {
    if (!wanted) {
        return Viewport{{0, 0}, size};
    }
    Viewport v;
    // The position stops at the last pixel, so the unsigned subtraction below leaves at least one
    // and cannot wrap. On an 800x600 target, position (900, 0) with size (200, 700) becomes
    // position (799, 0) with size (1, 600). The final max also turns a requested size of zero into
    // one, which keeps the aspect division valid.
    v.position = glm::min(wanted->position, size - glm::uvec2(1));
    v.size = glm::max(glm::min(wanted->size, size - v.position), glm::uvec2(1));
    return v;
}

uint64_t layers_of(const ecs::World& world, ecs::Entity entity) {
    // An entity without the component counts as having a default-constructed RenderLayers; cameras
    // and lights share this rule.
    const RenderLayers* layers = world.get<RenderLayers>(entity);
    return layers ? layers->mask : RenderLayers{}.mask;
}

void set_shadows(ExtractedLight& light, const LightShadows& shadows) {
    light.shadows = shadows.enabled;
    light.shadow_depth_bias = shadows.depth_bias;
    light.shadow_normal_bias = shadows.normal_bias;
}

}  // namespace

void extract_views(ecs::World& world, glm::uvec2 window_size, ExtractedFrame& frame) {
    const glm::vec4 default_clear =
        world.resource<ClearColor>() ? world.resource<ClearColor>()->color : ClearColor{}.color;
    for (auto [entity, camera, global, projection, exposure, tonemapping] :
         world.query<Camera, math::GlobalTransform, PerspectiveProjection, Opt<Exposure>, Opt<Tonemapping>>()) {
        if (!camera.is_active) {
            continue;
        }
        const std::optional<glm::uvec2> size = target_size(world, camera.target, window_size);
        if (!size) {
            continue;
        }
        ExtractedView view;
        view.camera = entity;
        view.order = camera.order;
        view.target = camera.target;
        view.target_size = *size;
        view.viewport = clamp_viewport(camera.viewport, *size);
        const float aspect = float(view.viewport.size.x) / float(view.viewport.size.y);
        // The matrix is built from this copy, so it has the new aspect without depending on the
        // component write below.
        PerspectiveProjection projected = projection;
        projected.aspect = aspect;
        if (projection.aspect != aspect) {
            // Marked changed only when it really changes: others may watch the projection.
            world.get_mut<PerspectiveProjection>(entity)->aspect = aspect;
        }
        // Any other kind leaves `clear` empty, which keeps what the target already holds.
        if (camera.clear_color.kind == ClearColorConfig::Kind::Custom) {
            view.clear = camera.clear_color.color;
        } else if (camera.clear_color.kind == ClearColorConfig::Kind::Default) {
            view.clear = default_clear;
        }
        view.view = glm::inverse(global.matrix);
        view.projection = projection_matrix(projected);
        view.view_projection = view.projection * view.view;
        view.position = global.translation();
        view.exposure = (exposure ? *exposure : Exposure{}).multiplier();
        view.tonemap = (tonemapping ? *tonemapping : Tonemapping::Default) != Tonemapping::None;
        // Only 1 or 4 come out: a request for 2 gives 1, and a request for 8 gives 4.
        view.samples = camera.msaa_samples >= 4 ? 4 : 1;
        view.layers = layers_of(world, entity);
        if (const auto* fog = world.get<DistanceFog>(entity)) {
            view.fog = *fog;
        }
        if (const auto* sky = world.get<Skybox>(entity); sky && !sky->image.is_none()) {
            view.sky = ExtractedSky{sky->image.id(), sky->brightness, glm::mat4_cast(sky->rotation)};
        }
        view.post = extract_post(world, entity);
        frame.views.push_back(std::move(view));
    }
    std::stable_sort(frame.views.begin(), frame.views.end(),
                     [](const ExtractedView& a, const ExtractedView& b) { return a.order < b.order; });
}

void extract_lights(ecs::World& world, ExtractedFrame& frame) {
    constexpr float four_pi = 4.0f * std::numbers::pi_v<float>;
    for (auto [entity, light, global] : world.query<DirectionalLight, math::GlobalTransform>()) {
        ExtractedLight out{ExtractedLight::Kind::Directional};
        // With w = 0 the translation drops out, and normalising removes the scale, which leaves
        // the entity's local -Z axis in world space.
        out.direction = glm::normalize(glm::vec3(global.matrix * glm::vec4(0, 0, -1, 0)));
        out.color = light.color * light.illuminance;
        out.layers = layers_of(world, entity);
        out.affects_lightmapped_meshes = light.affects_lightmapped_meshes;
        set_shadows(out, light.shadows);
        frame.lights.push_back(out);
    }
    // No shadow settings are copied for point lights, so their `shadows` stays false.
    for (auto [entity, light, global] : world.query<PointLight, math::GlobalTransform>()) {
        ExtractedLight out{ExtractedLight::Kind::Point};
        out.position = global.translation();
        // The flux is spread over the full sphere of 4 pi steradians: 1257 lumens give about 100
        // candela.
        out.color = light.color * (light.intensity / four_pi);  // lumens to candela
        out.range = light.range;
        out.radius = light.radius;
        out.layers = layers_of(world, entity);
        out.affects_lightmapped_meshes = light.affects_lightmapped_meshes;
        frame.lights.push_back(out);
    }
    for (auto [entity, light, global] : world.query<SpotLight, math::GlobalTransform>()) {
        ExtractedLight out{ExtractedLight::Kind::Spot};
        out.position = global.translation();
        out.direction = glm::normalize(glm::vec3(global.matrix * glm::vec4(0, 0, -1, 0)));
        // Divided by the full sphere as for a point light, not by the cone, so narrowing the angle
        // does not raise the intensity.
        out.color = light.color * (light.intensity / four_pi);
        out.range = light.range;
        out.radius = light.radius;
        out.cos_outer = std::cos(light.outer_angle);
        // Capping the inner angle at the outer one keeps cos_inner from falling below cos_outer
        // for angles up to pi. Inner 0.8 with outer 0.5 gives about 0.878 for both.
        out.cos_inner = std::cos(std::min(light.inner_angle, light.outer_angle));
        out.layers = layers_of(world, entity);
        out.affects_lightmapped_meshes = light.affects_lightmapped_meshes;
        set_shadows(out, light.shadows);
        frame.lights.push_back(out);
    }
    const AmbientLight ambient = world.resource<AmbientLight>() ? *world.resource<AmbientLight>() : AmbientLight{};
    frame.ambient = ambient.color * ambient.brightness;
    frame.ambient_affects_lightmapped_meshes = ambient.affects_lightmapped_meshes;
}

}  // namespace engine::render::extract_parts
