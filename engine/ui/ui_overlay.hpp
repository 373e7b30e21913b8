#pragma once
// The UI in the renderer's frame: an overlay pass that extracts, each frame, the UI trees the
// drawn targets show (trees without a target camera over the window, after its 3D cameras or
// over the clear colour when it has none; trees with a UiTargetCamera over that camera's
// target), uploads them and draws them. Image nodes showing an image a camera draws into sample
// the renderer's render target.
//
// Pictures whose pixels change are uploaded again: glyph atlas pages as soon as they grow (the
// same frame), other images on their AssetEvent Modified, Added or Removed messages, which the
// asset plugin sends.
#include <memory>
#include "engine/base/result.hpp"
#include "engine/render/overlay.hpp"

namespace engine::ui {

// The UI overlay pass on `gpu`: the maker the UI plugin adds to render::OverlayPasses.
Result<std::unique_ptr<render::OverlayPass>> make_ui_overlay(render::GpuContext& gpu);

}  // namespace engine::ui
