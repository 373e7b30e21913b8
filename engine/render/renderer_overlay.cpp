// Overlay passes: made on the renderer's device when their makers first appear, prepared before
// the frame is recorded, run over each target after its last camera.

#include "engine/base/log.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

void Renderer::prepare_overlays(const ExtractedFrame& frame, ecs::World& world, uint32_t slot_index) {
    if (const auto* passes = world.resource<OverlayPasses>()) {
        for (; overlay_makers_seen_ < passes->makers.size(); ++overlay_makers_seen_) {
            const auto& maker = passes->makers[overlay_makers_seen_];
            auto made = maker ? maker(*gpu_) : Result<std::unique_ptr<OverlayPass>>(Error{"no maker"});
            if (made && *made) {
                overlays_.push_back(std::move(*made));
            } else {
                log::get("engine::render")
                    ->warn("overlay pass {} not made: {}", overlay_makers_seen_, made ? "the maker gave none" : made.error());
            }
        }
    }
    overlay_ready_.assign(overlays_.size(), false);
    for (size_t i = 0; i < overlays_.size(); ++i) {
        if (Status s = overlays_[i]->prepare(*gpu_, world, frame, slot_index); s) {
            overlay_ready_[i] = true;
        } else {
            log::get("engine::render")->warn("overlay pass {} skipped this frame: {}", i, s.error());
        }
    }
}

void Renderer::record_overlays(const ExtractedFrame& frame, uint32_t last_view, ViewTarget& target, VkCommandBuffer cmd,
                               uint32_t slot_index) {
    if (overlays_.empty()) {
        return;
    }
    const OverlayTarget overlay{frame.views[last_view].target, target.format(), ViewTarget::depth_format,
                                target.size(), last_view};
    target.begin_overlay(cmd);
    for (size_t i = 0; i < overlays_.size(); ++i) {
        if (overlay_ready_[i]) {
            overlays_[i]->record(cmd, overlay, slot_index);
        }
    }
    target.end(cmd);
}

}  // namespace engine::render
