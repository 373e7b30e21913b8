/*
 * Reshapes text nodes whose input changed and stores the results as components for layout and
 * drawing. update_text() selects nodes with needs_layout(), has TextPipeline shape each at its
 * physical size and gathers the results in a list, which it inserts after the query. The scale of
 * the last run is kept in the system's local state, so a new scale selects every text node again.
 */
#include "engine/ui/text_system.hpp"

#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text_pipeline.hpp"
#include "engine/ui/text_wrap.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

namespace {

struct TextState {
    // Starting at 0 makes the first run count as rescaled for any nonzero scale.
    float scale = 0.0f;
};

struct Shaped {
    ecs::Entity entity;
    ShapedText text;
};

// A missing TextLayoutInfo marks new nodes and those skipped so far for want of a font.
bool needs_layout(const ecs::World& world, ecs::Entity entity, bool rescaled) {
    return rescaled || !world.has<TextLayoutInfo>(entity) || world.is_changed<Text>(entity) ||
           world.is_changed<TextFont>(entity) || world.is_changed<TextLayout>(entity);
}

}  // namespace

float ui_pixel_scale(ecs::World& world) {
    const UiScale* ui_scale = world.resource<UiScale>();
    float scale = ui_scale ? ui_scale->value : 1.0f;
    // A UiScale of 1.5 on a window with factor 2 gives 3 physical pixels per logical one.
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
        // An empty handle selects the default font, whose glyphs are then cached under the empty
        // handle's id.
        const Font* font = style.font.is_none() ? pipeline->default_font() : fonts ? fonts->get(style.font) : nullptr;
        if (font == nullptr) {
            continue;  // not loaded yet: tried again next frame
        }
        const TextLayout* layout = world.get<TextLayout>(entity);
        Result<ShapedText> text_shaped = pipeline->shape(*font, style.font.id(), text.value, style.font_size * scale,
                                                         layout ? layout->justify : Justify::Left, *images);
        if (!text_shaped) {
            log::get("engine::ui")->warn("text of {} not laid out: {}", entity, text_shaped.error());
            // The empty result is still inserted, so the node has a TextLayoutInfo and the warning
            // does not recur each frame while nothing changes.
            text_shaped = ShapedText{};
        }
        shaped.push_back({entity, std::move(text_shaped).value()});
    }
    // Inserting waits until the query is done. Layout breaks the lines to the node's width;
    // until then they break at line feeds only.
    for (Shaped& item : shaped) {
        TextLayoutInfo info = wrap_text(item.text, unbounded_width);
        // The size is read before info is moved away, and item.text is moved last because
        // wrap_text() needs it.
        world.insert(item.entity, ContentSize{info.size});
        world.insert(item.entity, std::move(info));
        world.insert(item.entity, std::move(item.text));
    }
}

}  // namespace engine::ui
