/*
 * Wires the UI module into an app by storing its resources, adding the overlay maker and
 * scheduling its systems. The PostUpdate constraints form a chain: prepare_nodes, then the
 * transform systems, then ui_layout. Text and image sizes have no order between themselves, but
 * both must be updated before ui_layout runs.
 */
#include "engine/ui/ui_plugin.hpp"

#include "engine/asset/asset_plugin.hpp"
#include "engine/math/plugin.hpp"
#include "engine/render/overlay.hpp"
#include "engine/ui/image_system.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text_pipeline.hpp"
#include "engine/ui/text_system.hpp"
#include "engine/ui/ui_overlay.hpp"
#include "engine/window/window_plugin.hpp"

namespace engine::ui {

void ui_plugin(app::App& app) {
    app.init_resource<UiScale>();
    // Null when no asset server exists yet; then neither the font loader nor the Font asset type
    // is registered, and adding the server later does not make up for it.
    if (auto* server = app.world().resource_mut<asset::AssetServer>()) {
        register_font_loader(*server);
        asset::register_asset<Font>(app);
    }
    // Without the asset plugin the atlas pages still need a store (and fonts one to be added to).
    app.init_resource<asset::Assets<asset::Image>>();
    app.init_resource<asset::Assets<Font>>();
    app.insert_resource(TextPipeline{});
    app.init_resource<UiStack>();
    app.world().init_resource<render::OverlayPasses>().makers.push_back(make_ui_overlay);
    app.add_systems<app::PreUpdate>(BKFR_SYSTEM(ui_focus).after(window::InputSystems{}));
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(prepare_nodes).before(math::TransformSystems{}));
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(update_text).before(ui_layout));
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(update_image_sizes).before(ui_layout));
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(ui_layout).in_set(UiSystems{}).after(math::TransformSystems{}));
}

}  // namespace engine::ui
