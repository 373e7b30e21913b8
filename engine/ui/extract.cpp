/*
 * Turns the laid-out UI nodes of one camera into a flat list of quads. extract_ui walks the
 * UiStack and has frame_of work out what a node's quads share: origin, clip, rotation and scale.
 * The push helpers then place local rectangles in that frame and convert colours to linear. Each
 * quad goes through UiDrawList::push, which groups neighbours into batches, so the order of the
 * calls is the order of painting.
 */
#include "engine/ui/draw_list.hpp"

#include <cmath>

#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/math/visibility.hpp"
#include "engine/ui/gradient.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/image_pieces.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/ui_material.hpp"

namespace engine::ui {

namespace {

// The sRGB curve is a straight line near black and a power above it; 0.5 becomes about 0.214.
float srgb_channel_to_linear(float c) {
    if (c == 0.0f || c == 1.0f) {
        return c;  // the common plain colours skip the power
    }
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// What every quad of one node shares.
struct NodeFrame {
    glm::vec2 origin{0.0f};  // the node's top-left
    glm::vec4 clip = no_clip;
    // Pivot at zero with cosine 1 and sine 0, which is no rotation.
    glm::vec4 transform{0.0f, 0.0f, 1.0f, 0.0f};
    float scale = 1.0f;

    // Moves a node-local rectangle to its place: with origin (100, 50), a local (0, 0) to (20, 10)
    // becomes (100, 50, 120, 60). The gradient stays zero, meaning none, until push_gradient sets
    // it.
    UiQuad quad(const Rect& local, glm::vec4 uv, glm::vec4 color) const {
        UiQuad q;
        q.rect = {origin + local.min, origin + local.max};
        q.uv = uv;
        q.color = color;
        q.clip = clip;
        q.transform = transform;
        q.node = {origin.x, origin.y, 0.0f, 0.0f};
        return q;
    }
};

NodeFrame frame_of(const ecs::World& world, ecs::Entity entity, const ComputedNode& node) {
    NodeFrame frame;
    frame.origin = node.rect.min;
    if (node.clip) {
        frame.clip = {node.clip->min, node.clip->max};
    }
    const glm::vec2 pivot = node.rect.center();
    const NodeRotation* rotation = world.get<NodeRotation>(entity);
    const float radians = rotation ? rotation->radians : 0.0f;
    frame.transform = {pivot.x, pivot.y, 1.0f, 0.0f};
    // An unrotated node keeps exactly 1 and 0 for cosine and sine.
    if (radians != 0.0f) {
        frame.transform.z = std::cos(radians);
        frame.transform.w = std::sin(radians);
    }
    // Physical pixels per logical pixel: an inverse factor of 0.5 gives 2. Zero or less falls back
    // to 1, which avoids a division by zero.
    frame.scale = node.inverse_scale_factor > 0.0f ? 1.0f / node.inverse_scale_factor : 1.0f;
    return frame;
}

constexpr glm::vec4 full_uv{0.0f, 0.0f, 1.0f, 1.0f};

void push_gradient(const RadialGradient& gradient, const NodeFrame& frame, glm::vec2 size, UiDrawList& list) {
    if (gradient.stops.empty()) {
        return;
    }
    const GradientShape shape = gradient_shape(gradient, size, frame.scale);
    UiQuad quad = frame.quad(Rect{{0.0f, 0.0f}, size}, full_uv, glm::vec4(1.0f));
    // The first stop's index is the size of the shared stop list, so it must be read before the
    // loop appends. With 3 stops already there, a gradient of 2 stores (3, 2). The count relies on
    // resolve_stops returning one stop for each it is given.
    quad.gradient = {static_cast<float>(list.stops.size()), static_cast<float>(gradient.stops.size()), shape.center};
    quad.node.z = shape.radius;
    for (const ResolvedStop& stop : resolve_stops(gradient.stops, shape.radius, frame.scale)) {
        list.stops.push_back({srgb_to_linear(stop.color), {stop.position, stop.hint, 0.0f, 0.0f}});
    }
    list.push(quad, 0);
}

void push_image(const ImageNode& image, const asset::Assets<asset::Image>* images, const NodeFrame& frame,
                glm::vec2 size, UiDrawList& list) {
    const asset::Image* picture = images ? images->get(image.image) : nullptr;
    // The size check also guards the divisions by picture_size below.
    if (picture == nullptr || picture->width == 0 || picture->height == 0) {
        return;  // not loaded (yet): nothing to show
    }
    const glm::vec2 picture_size(picture->width, picture->height);
    const glm::vec4 color = srgb_to_linear(image.color);
    for (const ImagePiece& piece : image_pieces(image, picture_size, size, frame.scale)) {
        // Source pixels become fractions of the picture: 16 to 48 of a 64 pixel width gives 0.25
        // to 0.75. All pieces share one texture, so they can share a batch.
        const glm::vec4 uv{piece.src_min / picture_size, piece.src_max / picture_size};
        list.push(frame.quad(piece.dest, uv, color), image.image.id());
    }
}

void push_text(const ecs::World& world, ecs::Entity entity, const TextLayoutInfo& text, const ComputedNode& node,
               const NodeFrame& frame, UiDrawList& list) {
    // The page size is the divisor for the glyph coordinates, so zero has to stop here.
    if (text.atlas_page_size == 0) {
        return;
    }
    const glm::vec2 content{node.padding.x, node.padding.y};
    const float page = static_cast<float>(text.atlas_page_size);
    // Runs once for the shadow, if there is one, and once for the text, so the shadow lies
    // beneath. Each glyph names its own atlas page, and a change of page starts a new batch.
    auto push_glyphs = [&](glm::vec2 offset, glm::vec4 color) {
        for (const PositionedGlyph& glyph : text.glyphs) {
            const glm::vec2 at = content + offset + glyph.position;
            const glm::vec2 uv0 = glm::vec2(glyph.atlas_origin) / page;
            const glm::vec4 uv{uv0, uv0 + glyph.size / page};
            list.push(frame.quad(Rect{at, at + glyph.size}, uv, color), glyph.page.id());
        }
    };
    if (const TextShadow* shadow = world.get<TextShadow>(entity)) {
        push_glyphs(shadow->offset * frame.scale, srgb_to_linear(shadow->color));
    }
    const TextColor* color = world.get<TextColor>(entity);
    push_glyphs(glm::vec2(0.0f), srgb_to_linear(color ? color->color : glm::vec4(1.0f)));
}

void push_material(const MaterialNode& material, const NodeFrame& frame, glm::vec2 size, UiDrawList& list) {
    // Appended first, because the quad refers to the material by its index, the last one in the
    // list.
    list.materials.push_back({material.shader, material.uniform});
    list.push(frame.quad(Rect{{0.0f, 0.0f}, size}, full_uv, glm::vec4(1.0f)), material.texture.id(),
              static_cast<int32_t>(list.materials.size() - 1));
}

}  // namespace

glm::vec4 srgb_to_linear(glm::vec4 color) {
    return {srgb_channel_to_linear(color.r), srgb_channel_to_linear(color.g), srgb_channel_to_linear(color.b), color.a};
}

// Clearing a vector keeps its capacity, so a list reused from frame to frame need not allocate
// again.
void UiDrawList::clear() {
    quads.clear();
    batches.clear();
    stops.clear();
    materials.clear();
}

// Only the last batch is compared, since joining an earlier one would change the painting order:
// textures A, A, B, A give batches of 2, 1 and 1. A quad with a material always starts its own
// batch. The new batch takes its first index before the quad is appended, and its count rises from
// 0 afterwards.
void UiDrawList::push(const UiQuad& quad, asset::AssetId texture, int32_t material) {
    if (batches.empty() || batches.back().texture != texture || batches.back().material != material || material >= 0) {
        batches.push_back({texture, material, static_cast<uint32_t>(quads.size()), 0});
    }
    quads.push_back(quad);
    ++batches.back().count;
}

void extract_ui(const ecs::World& world, UiDrawList& list, ecs::Entity camera) {
    // Cleared before the stack is looked up, so a world without a UiStack yields an empty list and
    // not the last frame's quads.
    list.clear();
    const UiStack* stack = world.resource<UiStack>();
    if (stack == nullptr) {
        return;
    }
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    for (ecs::Entity entity : stack->nodes) {
        const ComputedNode* node = world.get<ComputedNode>(entity);
        const math::InheritedVisibility* visible = world.get<math::InheritedVisibility>(entity);
        // A node without InheritedVisibility counts as visible; only one that is present and false
        // hides it.
        if (node == nullptr || (visible && !visible->visible) || node->target_camera != camera) {
            continue;
        }
        const glm::vec2 size = node->size();
        if (size.x <= 0.0f || size.y <= 0.0f) {
            continue;
        }
        const NodeFrame frame = frame_of(world, entity, *node);
        if (const BackgroundColor* background = world.get<BackgroundColor>(entity);
            background && background->color.a > 0.0f) {
            list.push(frame.quad(Rect{{0.0f, 0.0f}, size}, full_uv, srgb_to_linear(background->color)), 0);
        }
        if (const RadialGradient* gradient = world.get<RadialGradient>(entity)) {
            push_gradient(*gradient, frame, size, list);
        }
        if (const ImageNode* image = world.get<ImageNode>(entity)) {
            push_image(*image, images, frame, size, list);
        }
        if (const MaterialNode* material = world.get<MaterialNode>(entity)) {
            push_material(*material, frame, size, list);
        }
        if (const TextLayoutInfo* text = world.get<TextLayoutInfo>(entity)) {
            push_text(world, entity, *text, *node, frame, list);
        }
    }
}

}  // namespace engine::ui
