#pragma once
// The post-process pass graph. A view with post effects draws into its target's floating-point
// picture (with a depth that can be sampled); then, over the view's viewport: ambient occlusion,
// motion blur and temporal anti-aliasing (each into the spare picture, which then becomes the
// picture), the bloom chain, the resolve (lens distortion, chromatic aberration, bloom
// composite, colour grading, exposure, tone mapping) and FXAA or SMAA into the target.

#include <array>
#include <map>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/render/extract.hpp"
#include "engine/render/fullscreen.hpp"
#include "engine/render/gpu/retire.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/render/target.hpp"

namespace engine::render {

// An image with the layout it was last left in.
struct TrackedImage {
    Image image;
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;

    // Waits for earlier work on the image and moves it to `to`; `discard` drops its contents.
    void use(VkCommandBuffer cmd, VkImageLayout to, bool discard = false);
    glm::uvec2 size() const { return {image.desc().width, image.desc().height}; }
    explicit operator bool() const { return bool(image); }
};

// A colour image the post passes draw into and sample.
Result<TrackedImage> make_post_image(GpuContext& gpu, glm::uvec2 size, VkFormat format);

// The floating-point picture of one target: two pictures (the current one and a spare the next
// pass writes into), their depth, and multisampled images when a view asks for them.
class PostTarget {
public:
    static constexpr VkFormat format = VK_FORMAT_R16G16B16A16_SFLOAT;

    // Makes the pictures for a target of `size` (again when it changed).
    Status ensure(GpuContext& gpu, glm::uvec2 size);
    // Starts drawing `view` into the current picture: cleared with the view's colour; without a
    // clear, loaded when an earlier view drew into it this frame, else cleared to transparent so
    // the resolve keeps what the target already shows.
    Status begin(GpuContext& gpu, VkCommandBuffer cmd, const ExtractedView& view, uint32_t samples);
    void end(VkCommandBuffer cmd);
    void new_frame() { drawn_ = false; }
    // The frame that last drew into the picture.
    uint64_t last_frame = 0;

    TrackedImage& current() { return color_[current_]; }
    TrackedImage& spare() { return color_[1 - current_]; }
    // The spare picture, just written, becomes the current one.
    void flip() { current_ = 1 - current_; }
    // The 8-bit picture anti-aliasing reads, laid out like the pictures: the square roots of the
    // display values (see `display_value` in the shaders), which spend the 8 bits perceptually like
    // sRGB does but are undone by one multiplication. Made on first use; null (logged by the
    // caller) when it cannot be made.
    static constexpr VkFormat display_format = VK_FORMAT_R8G8B8A8_UNORM;
    TrackedImage* display(GpuContext& gpu);
    // The depth of the last view, made readable by shaders.
    VkImageView depth_for_reading(VkCommandBuffer cmd);
    glm::uvec2 size() const { return size_; }

private:
    ViewTarget drawing_;
    std::array<TrackedImage, 2> color_;
    TrackedImage display_;
    int current_ = 0;
    bool drawn_ = false;
    glm::uvec2 size_{0};
};

// What a camera keeps between frames: its last view-projection, its temporal history and the
// images of its bloom and SMAA passes (the viewport's size).
struct CameraPost {
    glm::mat4 previous_view_projection{1.0f};
    bool has_previous = false;
    TrackedImage history;
    bool history_valid = false;
    TrackedImage ambient_occlusion;  // half the viewport's size
    std::vector<TrackedImage> bloom_down;
    std::vector<TrackedImage> bloom_up;
    TrackedImage smaa_edges;
    TrackedImage smaa_weights;
    uint64_t last_frame = 0;
};

class PostChain {
public:
    static Result<std::unique_ptr<PostChain>> create(GpuContext& gpu);
    ~PostChain();
    PostChain(const PostChain&) = delete;
    PostChain& operator=(const PostChain&) = delete;

    // Starts a frame in `slot`; cameras and targets not drawn last frame give up their images to
    // `retired`.
    void begin_frame(uint32_t slot, uint64_t frame_number, RetiredObjects& retired);
    // The picture of the view's target, made or resized; null (logged) when it cannot be made.
    PostTarget* picture(const ExtractedView& view);
    // Runs the view's effects on what it drew into `picture` and writes the result over its
    // viewport of `out`. `ramp` is the chromatic aberration image (none: the built-in ramp).
    void resolve(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, ViewTarget& out,
                 const TextureBinding& ramp);
    // `view_projection` moved by the sub-pixel offset temporal anti-aliasing gives frame
    // `frame_number` (a viewport of `size` pixels).
    static glm::mat4 jittered(const glm::mat4& view_projection, glm::uvec2 size, uint64_t frame_number);

private:
    PostChain() = default;
    Status init(GpuContext& gpu);
    // The parameters every pass over `view` of `picture` starts from (p[0], p[1]).
    static PassParams view_params(const ExtractedView& view, glm::uvec2 picture_size);
    bool run(VkCommandBuffer cmd, VkShaderModule shader, TrackedImage& output, VkRect2D area,
             std::span<const PassInput> inputs, const PassParams& params, uint32_t variant = 0);
    bool run(VkCommandBuffer cmd, VkShaderModule shader, TrackedImage& output, VkRect2D area,
             std::initializer_list<PassInput> inputs, const PassParams& params, uint32_t variant = 0);
    // Ambient occlusion, motion blur and temporal anti-aliasing; returns the ambient light image
    // the resolve darkens the picture by (null: none).
    TrackedImage* scene_effects(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture,
                                CameraPost& camera);
    TrackedImage* ambient_occlusion(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture,
                                    CameraPost& camera, VkImageView depth);
    void temporal(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, CameraPost& camera,
                  VkImageView depth);
    // The bloom of the view's picture (the viewport's size, scaled down); null when it has none.
    TrackedImage* bloom(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, CameraPost& camera);
    void finish(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, CameraPost& camera,
                TrackedImage* bloom_image, TrackedImage* occlusion, ViewTarget& out, const TextureBinding& ramp);
    // SMAA of `display` (laid out like the pictures, `picture_size`) into `output`.
    void smaa(VkCommandBuffer cmd, const ExtractedView& view, TrackedImage& display, glm::uvec2 picture_size,
              CameraPost& camera, const PassOutput& output);
    Status ensure_view_image(TrackedImage& image, glm::uvec2 size, VkFormat format);

    enum Shader : size_t {
        Ssao,
        MotionBlurPass,
        Taa,
        BloomDown,
        BloomUp,
        Resolve,
        FxaaPass,
        SmaaEdges,
        SmaaWeights,
        SmaaBlend,
        ShaderCount
    };
    GpuContext* gpu_ = nullptr;
    std::unique_ptr<FullscreenPasses> passes_;
    std::array<VkShaderModule, ShaderCount> shaders_{};
    std::map<std::pair<int, asset::AssetId>, std::unique_ptr<PostTarget>> targets_;
    std::map<ecs::Entity, CameraPost> cameras_;
    uint64_t frame_number_ = 0;
};

}  // namespace engine::render
