/*
 * Runs the renderer as two chained systems that share RenderState. The first creates the renderer
 * when there is none and fills state.frame from the world; the second draws that frame. A failure
 * in either ends rendering for good through stop.
 */
#include "engine/render/plugin.hpp"

#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/render/custom_shaders.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/light.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/settings.hpp"
#include "engine/render/window_surface.hpp"

namespace engine::render {

namespace {

// Dropping the renderer alone would look like "not started yet" and make render_extract create
// another one on its next run; the failed flag prevents that and makes both systems return early.
void stop(Sys& sys, RenderState& state, const std::string& line) {
    log::get("engine::render")->error("{}", line);
    state.failed = true;
    state.renderer.reset();
    sys.write(app::AppExit{1});
}

}  // namespace

void render_extract(Sys& sys) {
    RenderState& state = sys.res_mut<RenderState>();
    if (state.failed) {
        return;
    }
    if (!state.renderer) {
        // Read only when the renderer is created; later changes to the resource do not pass
        // through here.
        const RenderSettings settings =
            sys.resource<RenderSettings>() ? *sys.resource<RenderSettings>() : RenderSettings{};
        // An explicit RenderSurface wins; else the window module's primary window; else headless.
        std::optional<RenderSurface> window_surface;
        const RenderSurface* surface = sys.resource<RenderSurface>();
        // The lookup runs only without an explicit surface. Its result is stored outside the if
        // because surface points into it until Renderer::create returns.
        if (surface == nullptr && (window_surface = primary_window_surface(sys.world()))) {
            surface = &*window_surface;
        }
        auto created = Renderer::create(settings, surface);
        if (!created) {
            stop(sys, state, "renderer: no usable Vulkan device: " + created.error());
            return;
        }
        state.renderer = std::move(*created);
    }
    extract_frame(sys.world(), state.renderer->window_size(), state.frame);
}

void render_draw(Sys& sys) {
    RenderState& state = sys.res_mut<RenderState>();
    // Also covers a failed start earlier in the same chain, where no frame was extracted.
    if (state.failed || !state.renderer) {
        return;
    }
    if (Status s = state.renderer->render(state.frame, sys.world()); !s) {
        stop(sys, state, "renderer: the Vulkan device stopped working: " + s.error());
    }
}

void render_plugin(app::App& app) {
    app.init_resource<ClearColor>();
    app.init_resource<AmbientLight>();
    app.init_resource<RenderSettings>();
    app.init_resource<Gizmos>();
    app.init_resource<CustomShaders>();
    app.init_resource<asset::Assets<asset::Mesh>>();
    app.init_resource<asset::Assets<asset::StandardMaterial>>();
    app.init_resource<asset::Assets<asset::Image>>();
    app.init_resource<RenderState>();
    // The chain makes extraction finish before drawing, so state.frame is never a frame behind.
    app.add_systems<app::Last>(
        app::chain(BKFR_SYSTEM(render_extract), BKFR_SYSTEM(render_draw)).in_set<RenderSystems>());
}

}  // namespace engine::render
