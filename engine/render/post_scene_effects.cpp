// The effects that work on scene light before bloom: ambient occlusion, motion blur and temporal
// anti-aliasing. Each writes the spare picture, which then becomes the picture.

#include <cstring>

#include <glm/glm.hpp>

#include "engine/base/log.hpp"
#include "engine/render/post_chain.hpp"

namespace engine::render {

namespace {

// Samples per pixel for each quality level.
constexpr float ambient_occlusion_samples[] = {4.0f, 8.0f, 16.0f, 32.0f};
// How far around a point occluders are looked for, in metres.
constexpr float ambient_occlusion_radius = 0.5f;

void put_matrix(PassParams& p, int first_vec4, const glm::mat4& m) {
    std::memcpy(p.data() + first_vec4 * 4, &m[0][0], sizeof(glm::mat4));
}

}  // namespace

TrackedImage* PostChain::scene_effects(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture,
                                       CameraPost& camera) {
    const PostView& post = view.post;
    const bool reads_depth = post.ambient_occlusion || post.motion_blur || post.temporal_anti_aliasing;
    if (!reads_depth) {
        return nullptr;
    }
    const VkImageView depth = picture.depth_for_reading(cmd);
    const VkRect2D area{{int32_t(view.viewport.position.x), int32_t(view.viewport.position.y)},
                        {view.viewport.size.x, view.viewport.size.y}};
    TrackedImage* occlusion = post.ambient_occlusion ? ambient_occlusion(cmd, view, picture, camera, depth) : nullptr;
    // Only the camera's motion blurs: a camera that has not moved leaves the picture as it is.
    if (post.motion_blur && camera.has_previous && camera.previous_view_projection != view.view_projection) {
        PassParams p = view_params(view, picture.size());
        put_matrix(p, 2, camera.previous_view_projection * glm::inverse(view.view_projection));
        p[40] = post.motion_blur->shutter_angle;
        p[41] = float(post.motion_blur->samples);
        picture.current().use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        if (run(cmd, shaders_[MotionBlurPass], picture.spare(), area, {{picture.current().image.view()}, {depth, true}},
                p)) {
            picture.flip();
        }
    }
    if (post.temporal_anti_aliasing) {
        temporal(cmd, view, picture, camera, depth);
    }
    return occlusion;
}

TrackedImage* PostChain::ambient_occlusion(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture,
                                           CameraPost& camera, VkImageView depth) {
    // Half resolution: occlusion changes slowly across a surface, and the resolve's filtered
    // read smooths it back to the view's size.
    const glm::uvec2 size = glm::max((view.viewport.size + 1u) / 2u, glm::uvec2(1));
    if (Status s = ensure_view_image(camera.ambient_occlusion, size, VK_FORMAT_R8_UNORM); !s) {
        log::get("engine::render")->warn("ambient occlusion skipped: {}", s.error());
        return nullptr;
    }
    PassParams p = view_params(view, picture.size());
    put_matrix(p, 2, glm::inverse(view.projection));
    put_matrix(p, 6, view.projection);
    p[40] = ambient_occlusion_samples[std::min<size_t>(size_t(view.post.ambient_occlusion->quality), 3)];
    p[41] = view.post.ambient_occlusion->constant_object_thickness;
    p[42] = ambient_occlusion_radius;
    if (!run(cmd, shaders_[Ssao], camera.ambient_occlusion, {{0, 0}, {size.x, size.y}}, {{depth, true}}, p)) {
        return nullptr;
    }
    camera.ambient_occlusion.use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    return &camera.ambient_occlusion;
}

void PostChain::temporal(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, CameraPost& camera,
                         VkImageView depth) {
    const glm::uvec2 size = view.viewport.size;
    if (camera.history && camera.history.size() != size) {
        camera.history_valid = false;
    }
    if (Status s = ensure_view_image(camera.history, size, PostTarget::format); !s) {
        log::get("engine::render")->warn("temporal anti-aliasing skipped: {}", s.error());
        return;
    }
    const bool drop = view.post.temporal_anti_aliasing->reset || !camera.history_valid || !camera.has_previous;
    PassParams p = view_params(view, picture.size());
    put_matrix(p, 2,
               (camera.has_previous ? camera.previous_view_projection : view.view_projection) *
                   glm::inverse(view.view_projection));
    p[40] = drop ? 1.0f : 0.0f;
    picture.current().use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // A dropped history is never read; the image still needs a readable layout to be bound.
    camera.history.use(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, drop);
    const VkRect2D area{{int32_t(view.viewport.position.x), int32_t(view.viewport.position.y)}, {size.x, size.y}};
    if (!run(cmd, shaders_[Taa], picture.spare(), area,
             {{picture.current().image.view()}, {depth, true}, {camera.history.image.view()}}, p)) {
        return;
    }
    picture.flip();
    // The result is next frame's history.
    picture.current().use(cmd, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    camera.history.use(cmd, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true);
    VkImageCopy copy{};
    copy.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.srcOffset = {area.offset.x, area.offset.y, 0};
    copy.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    copy.extent = {size.x, size.y, 1};
    vkCmdCopyImage(cmd, picture.current().image.handle(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                   camera.history.image.handle(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
    camera.history_valid = true;
}

}  // namespace engine::render
