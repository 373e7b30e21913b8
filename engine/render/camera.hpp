#pragma once
// Cameras: what a view draws (layers, target, viewport), how it projects and how it turns light
// into pixel values (exposure, tone mapping). A camera entity needs Camera, PerspectiveProjection
// and GlobalTransform; Exposure, Tonemapping and RenderLayers are optional.

#include <cstdint>
#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine::render {

// A bit mask of the layers an entity lives on or a camera/light sees. Entities without the
// component live on layer 0 only.
struct RenderLayers {
    uint64_t mask = 1;

    // Only layer `n` (0..63).
    static RenderLayers layer(unsigned n) { return RenderLayers{uint64_t{1} << (n & 63u)}; }
    RenderLayers with(unsigned n) const { return RenderLayers{mask | (uint64_t{1} << (n & 63u))}; }
    bool intersects(RenderLayers other) const { return (mask & other.mask) != 0; }
};

// The default colour cameras clear to (linear RGBA).
struct ClearColor {
    glm::vec4 color{0.17f, 0.17f, 0.17f, 1.0f};
};

// How a camera starts its view: the ClearColor resource, its own colour, or no colour clear
// (what earlier cameras drew stays; depth is always cleared).
struct ClearColorConfig {
    enum class Kind : uint8_t { Default, Custom, None } kind = Kind::Default;
    glm::vec4 color{0.0f};  // linear RGBA, for Custom

    static ClearColorConfig custom(glm::vec4 color) { return {Kind::Custom, color}; }
    static ClearColorConfig none() { return {Kind::None, {}}; }
};

// Where a camera draws: the primary window (or, with no window, the headless frame), or an image
// asset that materials and UI can then sample. The image asset gives the size.
struct RenderTarget {
    enum class Kind : uint8_t { Window, Image } kind = Kind::Window;
    asset::Handle<asset::Image> image;

    static RenderTarget window() { return {}; }
    static RenderTarget to_image(asset::Handle<asset::Image> image) { return {Kind::Image, std::move(image)}; }
    // Whether both name the same picture: the window, or the same image asset.
    bool same_as(const RenderTarget& other) const {
        return kind == other.kind && (kind == Kind::Window || image.id() == other.image.id());
    }
};

// A sub-rectangle of the target in physical pixels.
struct Viewport {
    glm::uvec2 position{0};
    glm::uvec2 size{0};
};

struct Camera {
    // Cameras draw in ascending order; a later camera draws over an earlier one on the same target.
    int64_t order = 0;
    bool is_active = true;
    RenderTarget target;
    ClearColorConfig clear_color;
    std::optional<Viewport> viewport;  // none: the whole target
    // Multisampling: 1 or 4 samples (what every conformant driver offers).
    uint32_t msaa_samples = 1;
};

// Perspective projection; `aspect` is written by the renderer from the viewport each frame.
struct PerspectiveProjection {
    float fov_y = 0.7853982f;  // radians
    float near = 0.1f;         // metres
    float far = 1000.0f;       // metres
    float aspect = 1.0f;
};

// Exposure of a camera as EV100; a camera without it uses the default.
struct Exposure {
    static constexpr float default_ev100 = 9.7f;
    float ev100 = default_ev100;

    // The factor light values are multiplied with before tone mapping.
    float multiplier() const;
};

// The curve from linear scene light to the display; None passes values through (clamped).
enum class Tonemapping : uint8_t { None, Default };

// Reversed-Z projection matrix (near maps to depth 1, far to 0) with Vulkan's Y flipped.
glm::mat4 projection_matrix(const PerspectiveProjection& projection);

}  // namespace engine::render
