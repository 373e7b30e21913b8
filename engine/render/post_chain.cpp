/*
 * Carries a view's picture through its post effects to the final target, and keeps the images that
 * live from one frame to the next. begin_frame comes first: it sets the frame number that picture
 * and resolve stamp on targets and cameras, and retires those whose stamp is too old. A view then
 * gets its target's images from picture, is drawn into them, and goes to resolve, which passes one
 * camera record through the scene effects, bloom and finish. run records a single full-screen pass
 * and changes the layout of its output alone, so callers make the inputs readable beforehand.
 */
#include "engine/render/post_chain.hpp"

#include "engine/base/log.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/post_shaders.hpp"

namespace engine::render {

Result<std::unique_ptr<PostChain>> PostChain::create(GpuContext& gpu) {
    std::unique_ptr<PostChain> chain(new PostChain());
    // On failure the half-built chain is destroyed on return, and its destructor releases the
    // shader modules made so far.
    if (Status s = chain->init(gpu); !s) {
        return Error{"post effects: " + s.error()};
    }
    return chain;
}

Status PostChain::init(GpuContext& gpu) {
    // Set before any step that can fail, because the destructor needs the device to release a
    // partial set of modules.
    gpu_ = &gpu;
    auto passes = FullscreenPasses::create(gpu, post_shaders::fullscreen_vert());
    if (!passes) {
        return Error{passes.error()};
    }
    passes_ = std::move(*passes);
    // The order must match the Shader enum, which indexes shaders_. A missing entry would still
    // compile and leave an empty span at the end.
    const std::array<std::span<const uint32_t>, ShaderCount> spirv = {
        post_shaders::ssao_frag(),       post_shaders::motion_blur_frag(), post_shaders::taa_frag(),
        post_shaders::bloom_down_frag(), post_shaders::bloom_up_frag(),    post_shaders::post_resolve_frag(),
        post_shaders::fxaa_frag(),       post_shaders::smaa_edges_frag(),  post_shaders::smaa_weights_frag(),
        post_shaders::smaa_blend_frag()};
    for (size_t i = 0; i < ShaderCount; ++i) {
        auto module = create_shader_module(gpu.device(), spirv[i]);
        if (!module) {
            return Error{module.error()};
        }
        shaders_[i] = *module;
    }
    return {};
}

PostChain::~PostChain() {
    if (gpu_ == nullptr) {
        return;
    }
    for (VkShaderModule module : shaders_) {
        if (module != VK_NULL_HANDLE) {
            vkDestroyShaderModule(gpu_->device(), module, nullptr);
        }
    }
}

void PostChain::begin_frame(uint32_t slot, uint64_t frame_number, RetiredObjects& retired) {
    passes_->begin_frame(slot);
    frame_number_ = frame_number;
    for (auto it = targets_.begin(); it != targets_.end();) {
        // In frame 10 a target last used in frame 9 stays (10 < 10 is false), while one last used
        // in frame 8 goes. Retiring hands over ownership instead of destroying images that the GPU
        // may still be reading.
        if (it->second->last_frame + 1 < frame_number) {
            retired.push_back(std::shared_ptr<PostTarget>(std::move(it->second)));
            it = targets_.erase(it);
        } else {
            it->second->new_frame();
            ++it;
        }
    }
    for (auto it = cameras_.begin(); it != cameras_.end();) {
        if (it->second.last_frame + 1 < frame_number) {
            retired.push_back(std::make_shared<CameraPost>(std::move(it->second)));
            it = cameras_.erase(it);
        } else {
            ++it;
        }
    }
}

PostTarget* PostChain::picture(const ExtractedView& view) {
    // Views of the same image share one picture. For other kinds the id is fixed at 0, so the kind
    // alone decides.
    const auto key =
        std::make_pair(int(view.target.kind),
                       view.target.kind == RenderTarget::Kind::Image ? view.target.image.id() : asset::AssetId{0});
    auto& target = targets_[key];
    if (!target) {
        target = std::make_unique<PostTarget>();
    }
    target->last_frame = frame_number_;
    if (Status s = target->ensure(*gpu_, view.target_size); !s) {
        log::get("engine::render")->warn("post effects skipped: no floating-point picture: {}", s.error());
        targets_.erase(key);
        return nullptr;
    }
    return target.get();
}

// Maps the viewport into the picture's 0 to 1 coordinates. A 960x1080 viewport at (960, 0) in a
// 1920x1080 picture gives offset (0.5, 0), extent (0.5, 1), texel size (1/1920, 1/1080) and pixel
// size (960, 1080).
PassParams PostChain::view_params(const ExtractedView& view, glm::uvec2 picture_size) {
    PassParams p{};
    const glm::vec2 size(picture_size);
    const glm::vec2 offset = glm::vec2(view.viewport.position) / size;
    const glm::vec2 extent = glm::vec2(view.viewport.size) / size;
    p[0] = offset.x;
    p[1] = offset.y;
    p[2] = extent.x;
    p[3] = extent.y;
    p[4] = 1.0f / size.x;
    p[5] = 1.0f / size.y;
    p[6] = float(view.viewport.size.x);
    p[7] = float(view.viewport.size.y);
    return p;
}

bool PostChain::run(VkCommandBuffer cmd, VkShaderModule shader, TrackedImage& output, VkRect2D area,
                    std::span<const PassInput> inputs, const PassParams& params, uint32_t variant) {
    // Contents are not discarded, so pixels outside `area`, which may belong to other views,
    // survive.
    output.use(cmd, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    return passes_->draw(cmd, shader, PassOutput{output.image.view(), output.image.desc().format, area, false}, inputs,
                         params, variant);
}

bool PostChain::run(VkCommandBuffer cmd, VkShaderModule shader, TrackedImage& output, VkRect2D area,
                    std::initializer_list<PassInput> inputs, const PassParams& params, uint32_t variant) {
    return run(cmd, shader, output, area, std::span<const PassInput>(inputs.begin(), inputs.size()), params, variant);
}

Status PostChain::ensure_view_image(TrackedImage& image, glm::uvec2 size, VkFormat format) {
    if (image && image.size() == size && image.image.desc().format == format) {
        return {};
    }
    vkDeviceWaitIdle(gpu_->device());  // the old image may still be read by a frame in flight
    auto made = make_post_image(*gpu_, size, format);
    if (!made) {
        return Error{made.error()};
    }
    image = std::move(*made);
    return {};
}

void PostChain::resolve(VkCommandBuffer cmd, const ExtractedView& view, PostTarget& picture, ViewTarget& out,
                        const TextureBinding& ramp) {
    CameraPost& camera = cameras_[view.camera];
    camera.last_frame = frame_number_;
    // Must run before the matrix below is overwritten: motion blur and temporal anti-aliasing
    // compare this frame's matrix with the previous one.
    TrackedImage* occlusion = scene_effects(cmd, view, picture, camera);
    camera.previous_view_projection = view.view_projection;
    camera.has_previous = true;
    TrackedImage* bloom_image = bloom(cmd, view, picture, camera);
    finish(cmd, view, picture, camera, bloom_image, occlusion, out, ramp);
}

glm::mat4 PostChain::jittered(const glm::mat4& view_projection, glm::uvec2 size, uint64_t frame_number) {
    // A short Halton (2, 3) sequence: even coverage of the pixel over eight frames.
    auto halton = [](uint64_t index, uint64_t base) {
        float f = 1.0f, r = 0.0f;
        for (uint64_t i = index; i > 0; i /= base) {
            f /= float(base);
            r += f * float(i % base);
        }
        return r;
    };
    // Runs from 1 to 8, since index 0 would yield 0 on both axes. Frame 0 gives (1/2, 1/3), an
    // offset of (0, -1/6) pixel after centring, and frame 8 repeats it.
    const uint64_t n = frame_number % 8 + 1;
    const glm::vec2 pixels{halton(n, 2) - 0.5f, halton(n, 3) - 0.5f};
    // Normalised device coordinates span 2 units across the viewport, hence the factor 2. The
    // lower bound of 1 prevents division by zero.
    const glm::vec2 ndc = 2.0f * pixels / glm::max(glm::vec2(size), glm::vec2(1.0f));
    glm::mat4 shift(1.0f);
    // As a translation applied after projection, it adds the offset times w, so the shift is the
    // same at every depth after the perspective divide.
    shift[3] = glm::vec4(ndc, 0.0f, 1.0f);
    return shift * view_projection;
}

}  // namespace engine::render
