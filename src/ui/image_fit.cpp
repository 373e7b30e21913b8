/*
 * Chooses which part of a picture an image node shows, once the picture's real size is known. Two
 * systems do this by writing the rectangle of existing visuals: one crops pictures set at run time
 * to the shape of their node, the other applies the texture coordinates from the screen's
 * definition. A node with a run-time picture belongs to the first system alone. Pictures that are
 * not loaded are skipped and looked at again on the next run.
 */
#include "src/ui/image_fit.hpp"

#include <algorithm>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/ui/image_node.hpp"
#include "src/ui/node_cache.hpp"
#include "src/ui/screen.hpp"

namespace brickfire::ngui {

namespace {

using engine::ecs::Entity;

// Accepts the corners in either order, which uv_rect() relies on: turning the vertical axis round
// gives it the lower edge first.
engine::ui::Rect ordered(float x0, float y0, float x1, float y1) {
    return {{std::min(x0, x1), std::min(y0, y1)}, {std::max(x0, x1), std::max(y0, y1)}};
}

std::optional<glm::vec2> loaded_size(const engine::asset::Assets<engine::asset::Image>& images,
                                     const ImageHandle& handle) {
    const engine::asset::Image* image = images.get(handle);
    if (image == nullptr) {
        return std::nullopt;
    }
    return glm::vec2(float(image->width), float(image->height));
}

// Sets the image node's rectangle of `visual` unless it has it already.
void show_part(engine::ecs::World& world, Entity visual, const engine::ui::Rect& rect) {
    const engine::ui::ImageNode* now = world.get<engine::ui::ImageNode>(visual);
    if (now != nullptr && now->rect != rect) {
        world.get_mut<engine::ui::ImageNode>(visual)->rect = rect;
    }
}

// The visual entity of `node` with an image node, or none.
Entity image_visual(const engine::ecs::World& world, const NguiScreen& screen, uint64_t node) {
    // The node index comes from outside the visuals list, so it is checked before use.
    if (node >= screen.visuals.size()) {
        return Entity::none();
    }
    const Entity visual = screen.visuals[node];
    return visual != Entity::none() && world.alive(visual) && world.has<engine::ui::ImageNode>(visual) ? visual
                                                                                                       : Entity::none();
}

}  // namespace

std::optional<engine::ui::Rect> cover_rect(glm::vec2 image, glm::vec2 node) {
    if (!(node.x > 0.0f) || !(node.y > 0.0f)) {
        return std::nullopt;
    }
    const float ratio = node.x / node.y;
    // A picture wider in shape than the node loses its sides, otherwise its top and bottom. A 200
    // by 100 picture in a square node shows x from 50 to 150 at full height.
    if (image.x / image.y > ratio) {
        const float width = ratio * image.y;
        return ordered((image.x - width) / 2.0f, 0.0f, (image.x + width) / 2.0f, image.y);
    }
    const float height = image.x / ratio;
    return ordered(0.0f, (image.y - height) / 2.0f, image.x, (image.y + height) / 2.0f);
}

std::optional<engine::ui::Rect> uv_rect(const Vec4& uv, glm::vec2 image) {
    // Coordinates that cover the whole picture need no rectangle.
    if (uv == Vec4{0.0f, 0.0f, 1.0f, 1.0f}) {
        return std::nullopt;
    }
    // Texture coordinates count upwards from the bottom edge, image pixels downwards from the top.
    // For a 100 by 200 picture, {0, 0.75, 0.5, 0.25} gives x from 0 to 50 and y from 0 to 50, the
    // top left part.
    return ordered(uv[0] * image.x, (1.0f - uv[1]) * image.y, (uv[0] + uv[2]) * image.x,
                   (1.0f - uv[1] - uv[3]) * image.y);
}

void apply_image_overrides(engine::app::Sys& sys) {
    engine::ecs::World& world = sys.world();
    const auto* images = world.resource<engine::asset::Assets<engine::asset::Image>>();
    if (images == nullptr) {
        return;
    }
    for (auto [entity, screen] : sys.query<NguiScreen>()) {
        for (const auto& [node, image] : screen.images) {
            const Entity visual = image_visual(world, screen, node);
            const engine::ui::ComputedNode* laid_out =
                visual != Entity::none() ? world.get<engine::ui::ComputedNode>(visual) : nullptr;
            const std::optional<glm::vec2> size = loaded_size(*images, image);
            if (laid_out == nullptr || !size) {
                continue;
            }
            // Takes the size from the finished layout, so the crop follows the node when its shape
            // changes.
            if (const std::optional<engine::ui::Rect> rect = cover_rect(*size, laid_out->size())) {
                show_part(world, visual, *rect);
            }
        }
    }
}

void apply_texture_rects(engine::app::Sys& sys) {
    engine::ecs::World& world = sys.world();
    const auto* images = world.resource<engine::asset::Assets<engine::asset::Image>>();
    if (images == nullptr) {
        return;
    }
    NodeCache& selecting = sys.local<NodeCache>();
    for (auto [entity, screen] : sys.query<NguiScreen>()) {
        const std::vector<uint64_t>& nodes = selecting.nodes(entity, screen, [](const NodeDef& node) {
            return node.texture && node.texture->uv && uv_rect(*node.texture->uv, {1.0f, 1.0f});
        });
        for (const uint64_t node : nodes) {
            // Otherwise both systems would write different rectangles to the same visual.
            if (screen.images.contains(node)) {
                continue;
            }
            const Entity visual = image_visual(world, screen, node);
            if (visual == Entity::none()) {
                continue;
            }
            const std::optional<glm::vec2> size = loaded_size(*images, world.get<engine::ui::ImageNode>(visual)->image);
            if (!size) {
                continue;
            }
            if (const std::optional<engine::ui::Rect> rect = uv_rect(*screen.nodes[node].texture->uv, *size)) {
                show_part(world, visual, *rect);
            }
        }
    }
}

}  // namespace brickfire::ngui
