#pragma once
// Registration of the renderer: its resources and the systems that extract and draw each frame.

#include <memory>

#include "engine/app/app.hpp"
#include "engine/render/extract.hpp"

namespace engine::render {

class Renderer;

// The set at the end of Last holding render_extract then render_draw: the world is final by then.
struct RenderSystems {};

// The renderer once started, and the frame extracted for it.
struct RenderState {
    std::shared_ptr<Renderer> renderer;
    ExtractedFrame frame;
    bool failed = false;  // the device could not be made or was lost: nothing is drawn any more
};

// Starts the renderer on its first run (an app without a usable device logs why and exits with
// code 1), then extracts the frame from the world.
void render_extract(Sys& sys);
// Draws the extracted frame; a lost device logs, exits with code 1 and stops drawing.
void render_draw(Sys& sys);

// Adds the render resources (ClearColor, AmbientLight, RenderSettings, Gizmos, CustomShaders,
// the mesh, material and image stores when missing, RenderState) and render_extract then
// render_draw at the end of Last in RenderSystems.
void render_plugin(app::App& app);

}  // namespace engine::render
