/*
 * Records the scaled natural size of loaded pictures as ContentSize on image nodes without Text.
 * New sizes are gathered during the query and inserted after it, so no component is added while
 * the nodes are being iterated.
 */
#include "engine/ui/image_system.hpp"

#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/text_system.hpp"

namespace engine::ui {

void update_image_sizes(Sys& sys) {
    ecs::World& world = sys.world();
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    if (images == nullptr) {
        return;
    }
    const float scale = ui_pixel_scale(world);
    std::vector<std::pair<ecs::Entity, glm::vec2>> sizes;
    for (auto [entity, image] : world.query<ImageNode, ecs::Without<Text>>()) {
        const asset::Image* picture = images->get(image.image);
        // A picture that is not available yet is passed over and looked up again on the next run.
        if (picture == nullptr) {
            continue;
        }
        // A 64x32 atlas rectangle at scale 2 gives 128x64.
        const glm::vec2 natural = image.rect ? image.rect->size() : glm::vec2(picture->width, picture->height);
        const ContentSize* now = world.get<ContentSize>(entity);
        if (now == nullptr || now->size != natural * scale) {
            sizes.emplace_back(entity, natural * scale);
        }
    }
    for (const auto& [entity, size] : sizes) {
        world.insert(entity, ContentSize{size});
    }
}

}  // namespace engine::ui
