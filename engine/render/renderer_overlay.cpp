// Overlay passes: made on the renderer's device when their makers first appear, prepared before
// the frame is recorded, run once every camera of the frame is drawn: over each image target,
// then over the window (cleared first when no camera draws into it).

#include "engine/base/log.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

void Renderer::prepare_overlays(const ExtractedFrame& frame, ecs::World& world, uint32_t slot_index) {
    if (const auto* passes = world.resource<OverlayPasses>()) {
        // The counter persists between frames, so each maker is tried once, even if it fails. With
        // 2 seen and 3 in the list, only index 2 runs. This relies on new makers being added at
        // the end of the list.
        for (; overlay_makers_seen_ < passes->makers.size(); ++overlay_makers_seen_) {
            const auto& maker = passes->makers[overlay_makers_seen_];
            // An empty maker becomes an error result instead of being called, so it ends in the
            // same warning as a maker that failed.
            auto made = maker ? maker(*gpu_) : Result<std::unique_ptr<OverlayPass>>(Error{"no maker"});
            if (made && *made) {
                overlays_.push_back(std::move(*made));
            } else {
                log::get("engine::render")
                    ->warn("overlay pass {} not made: {}", overlay_makers_seen_,
                           made ? "the maker gave none" : made.error());
            }
        }
    }
    // The texture cache already binds these images for materials; overlays get the same binding.
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    // Answers only for images this renderer draws into; other ids give nullopt. The lookup holds a
    // raw pointer to the image store, so it is valid only while that store stays in place.
    const RenderTargetLookup targets = [this, images](asset::AssetId id) -> std::optional<TextureBinding> {
        if (!image_targets_.contains(id)) {
            return std::nullopt;
        }
        return textures_->resolve(asset::Handle<asset::Image>::weak(id), images, TextureFallback::White);
    };
    // Rebuilt each frame to the length of overlays_, so record_overlays_over can index both lists
    // alike, and a pass that failed last frame gets a new chance.
    overlay_ready_.assign(overlays_.size(), false);
    for (size_t i = 0; i < overlays_.size(); ++i) {
        if (Status s = overlays_[i]->prepare(*gpu_, world, frame, targets, slot_index); s) {
            overlay_ready_[i] = true;
        } else {
            // This number is a position in overlays_, not a maker's index: if maker 1 of 0, 1, 2
            // failed, maker 2's pass is number 1 here.
            log::get("engine::render")->warn("overlay pass {} skipped this frame: {}", i, s.error());
        }
    }
}

// Image targets are handled as they come, while the window is only noted and left for last. Window
// overlays can therefore sample image targets that already carry their own overlays.
void Renderer::record_overlays(const ExtractedFrame& frame, const ecs::World& world,
                               const std::vector<uint32_t>& last_views, VkCommandBuffer cmd, uint32_t slot_index) {
    uint32_t window_view = OverlayTarget::no_view;
    for (uint32_t index : last_views) {
        const RenderTarget& drawn = frame.views[index].target;
        if (drawn.kind == RenderTarget::Kind::Window) {
            window_view = index;
        } else if (ViewTarget* target = target_of(drawn)) {
            record_overlays_over(drawn, index, *target, cmd, slot_index);
            // Needed even without overlays, since record_overlays_over then returns at once and
            // the target still has to become sampleable.
            target->finish(cmd, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
    }
    if (!window_active_) {
        return;
    }
    // No camera drew here, so the image has no defined contents for the overlays to go over until
    // it is cleared.
    if (window_view == OverlayTarget::no_view) {
        clear_window(world, cmd);
    }
    record_overlays_over(RenderTarget::window(), window_view, window_target_, cmd, slot_index);
}

// All passes share one begin and end pair and run in the order they were made, so later ones land
// on top. `last_view` may be no_view when no camera drew into the target.
void Renderer::record_overlays_over(const RenderTarget& drawn, uint32_t last_view, ViewTarget& target,
                                    VkCommandBuffer cmd, uint32_t slot_index) {
    if (overlays_.empty()) {
        return;
    }
    const OverlayTarget overlay{drawn, target.format(), ViewTarget::depth_format, target.size(), last_view};
    target.begin_overlay(cmd);
    for (size_t i = 0; i < overlays_.size(); ++i) {
        if (overlay_ready_[i]) {
            overlays_[i]->record(cmd, overlay, slot_index);
        }
    }
    target.end(cmd);
}

// Clears by beginning and ending a view that covers the whole window and draws nothing. Without a
// ClearColor resource, the type's default colour is used.
void Renderer::clear_window(const ecs::World& world, VkCommandBuffer cmd) {
    const ClearColor* clear = world.resource<ClearColor>();
    ExtractedView whole;
    whole.target_size = window_target_.size();
    whole.viewport = {glm::uvec2(0), window_target_.size()};
    whole.clear = clear ? clear->color : ClearColor{}.color;
    if (Status s = window_target_.begin(*gpu_, cmd, whole, 1); !s) {
        log::get("engine::render")->warn("window not cleared: {}", s.error());
        // Nothing was begun, so there is nothing to end; the caller still goes on to the overlays.
        return;
    }
    window_target_.end(cmd);
}

}  // namespace engine::render
