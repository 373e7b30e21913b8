#include "engine/ui/text_system.hpp"

#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text_pipeline.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

namespace {

struct TextState {
    float scale = 0.0f;
};

struct Shaped {
    ecs::Entity entity;
    TextLayoutInfo info;
};

bool needs_layout(const ecs::World& world, ecs::Entity entity, bool rescaled) {
    return rescaled || !world.has<TextLayoutInfo>(entity) || world.is_changed<Text>(entity) ||
           world.is_changed<TextFont>(entity) || world.is_changed<TextLayout>(entity);
}

}  // namespace

float ui_pixel_scale(ecs::World& world) {
    const UiScale* ui_scale = world.resource<UiScale>();
    float scale = ui_scale ? ui_scale->value : 1.0f;
    for (auto [entity, window] : world.query<window::Window, ecs::With<window::PrimaryWindow>>()) {
        scale *= window.scale_factor();
    }
    return scale;
}

void update_text(Sys& sys) {
    ecs::World& world = sys.world();
    auto* pipeline = world.resource_mut<TextPipeline>();
    auto* images = world.resource_mut<asset::Assets<asset::Image>>();
    if (pipeline == nullptr || images == nullptr) {
        return;
    }
    const auto* fonts = world.resource<asset::Assets<Font>>();
    TextState& state = sys.local<TextState>();
    const float scale = ui_pixel_scale(world);
    const bool rescaled = scale != state.scale;
    state.scale = scale;

    std::vector<Shaped> shaped;
    for (auto [entity, text] : world.query<Text>()) {
        if (!needs_layout(world, entity, rescaled)) {
            continue;
        }
        const TextFont* text_font = world.get<TextFont>(entity);
        const TextFont style = text_font ? *text_font : TextFont{};
        const Font* font = style.font.is_none() ? pipeline->default_font() : fonts ? fonts->get(style.font) : nullptr;
        if (font == nullptr) {
            continue;  // not loaded yet: tried again next frame
        }
        const TextLayout* layout = world.get<TextLayout>(entity);
        Result<TextLayoutInfo> info = pipeline->layout(*font, style.font.id(), text.value, style.font_size * scale,
                                                       layout ? layout->justify : Justify::Left, *images);
        if (!info) {
            log::get("engine::ui")->warn("text of {} not laid out: {}", entity, info.error());
            info = TextLayoutInfo{};
        }
        shaped.push_back({entity, std::move(info).value()});
    }
    // Inserting is deferred until the query is done.
    for (Shaped& item : shaped) {
        world.insert(item.entity, ContentSize{item.info.size});
        world.insert(item.entity, std::move(item.info));
    }
}

}  // namespace engine::ui
