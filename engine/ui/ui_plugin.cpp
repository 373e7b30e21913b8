#include "engine/ui/ui_plugin.hpp"

#include "engine/math/plugin.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/layout.hpp"
#include "engine/window/window_plugin.hpp"

namespace engine::ui {

void ui_plugin(app::App& app) {
    app.init_resource<UiScale>();
    app.init_resource<UiStack>();
    app.add_systems<app::PreUpdate>(BKFR_SYSTEM(ui_focus).after(window::InputSystems{}));
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(prepare_nodes).before(math::TransformSystems{}));
    app.add_systems<app::PostUpdate>(BKFR_SYSTEM(ui_layout).in_set(UiSystems{}).after(math::TransformSystems{}));
}

}  // namespace engine::ui
