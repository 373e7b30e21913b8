#include "engine/ui/ui_overlay.hpp"

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/base/log.hpp"
#include "engine/ui/draw_list.hpp"
#include "engine/ui/text_pipeline.hpp"
#include "engine/ui/ui_renderer.hpp"

namespace engine::ui {

namespace {

class UiOverlay final : public render::OverlayPass {
public:
    explicit UiOverlay(std::unique_ptr<UiRenderer> renderer) : renderer_(std::move(renderer)) {}

    Status prepare(render::GpuContext&, ecs::World& world, const render::ExtractedFrame& frame,
                   const render::RenderTargetLookup& targets, uint32_t slot) override {
        invalidate_changed_images(world);
        collect(world, frame);
        std::vector<const UiDrawList*> lists;
        for (size_t i = 0; i < used_; ++i) {
            lists.push_back(&draws_[i].list);
        }
        shaders_ = world.resource<UiMaterialShaders>();
        return renderer_->prepare(lists, world.resource<asset::Assets<asset::Image>>(), slot, targets);
    }

    void record(VkCommandBuffer cmd, const render::OverlayTarget& target, uint32_t slot) override {
        const UiTargetFormat format{target.color_format, target.depth_format};
        for (size_t i = 0; i < used_; ++i) {
            if (draws_[i].target.same_as(target.target)) {
                renderer_->record(cmd, slot, i, draws_[i].list, shaders_, format, target.size);
            }
        }
    }

private:
    // The UI of one camera (none: the window's own trees) and the target it is drawn over.
    struct TargetDraw {
        render::RenderTarget target;
        UiDrawList list;
    };

    // Extracts the frame's non-empty lists into draws_ (keeping their capacity from frame to
    // frame): the window's trees first (the window gets its overlays even without a camera),
    // then each camera's in drawing order.
    void collect(const ecs::World& world, const render::ExtractedFrame& frame) {
        used_ = 0;
        auto add = [&](const render::RenderTarget& target, ecs::Entity camera) {
            if (used_ == draws_.size()) {
                draws_.emplace_back();
            }
            TargetDraw& draw = draws_[used_];
            draw.target = target;
            extract_ui(world, draw.list, camera);
            if (target.kind == render::RenderTarget::Kind::Image) {
                drop_self_sampling(draw.list, target.image.id());
            }
            used_ += draw.list.quads.empty() ? 0 : 1;
        };
        add(render::RenderTarget::window(), ecs::Entity::none());
        for (const render::ExtractedView& view : frame.views) {
            add(view.target, view.camera);
        }
    }

    // An image cannot be sampled while the UI draws into it: such nodes draw white instead.
    void drop_self_sampling(UiDrawList& list, asset::AssetId image) {
        for (UiBatch& batch : list.batches) {
            if (batch.texture == image) {
                batch.texture = 0;
                if (warned_self_.insert(image).second) {
                    log::get("engine::ui")->warn("image {} is shown by UI drawn into it; drawn white", image);
                }
            }
        }
    }

    // Glyph pages are compared with the atlas's own count of changes, so text that grew the
    // atlas this frame draws with its new glyphs; other pictures follow their asset events.
    void invalidate_changed_images(ecs::World& world) {
        if (const TextPipeline* text = world.resource<TextPipeline>()) {
            const GlyphAtlas& atlas = text->atlas();
            for (uint32_t page = 0; page < atlas.page_count(); ++page) {
                const asset::AssetId id = atlas.page(page).id();
                const uint64_t revision = atlas.page_revision(page);
                auto [seen, added] = page_revisions_.try_emplace(id, revision);
                if (!added && seen->second != revision) {
                    seen->second = revision;
                    renderer_->invalidate(id);
                }
            }
        }
        for (const auto& event : world.read<asset::AssetEvent<asset::Image>>(image_events_)) {
            const bool glyph_page = page_revisions_.contains(event.id);
            if (!glyph_page || event.kind == asset::AssetEventKind::Removed) {
                renderer_->invalidate(event.id);
            }
        }
    }

    std::unique_ptr<UiRenderer> renderer_;
    std::vector<TargetDraw> draws_;
    size_t used_ = 0;                             // draws_ filled this frame
    const UiMaterialShaders* shaders_ = nullptr;  // the world's, between prepare and record
    ecs::MessageCursor<asset::AssetEvent<asset::Image>> image_events_;
    std::unordered_map<asset::AssetId, uint64_t> page_revisions_;  // of glyph pages, as last uploaded
    std::unordered_set<asset::AssetId> warned_self_;               // images drawn white into themselves
};

}  // namespace

Result<std::unique_ptr<render::OverlayPass>> make_ui_overlay(render::GpuContext& gpu) {
    auto renderer = UiRenderer::create(gpu);
    if (!renderer) {
        return Error{renderer.error()};
    }
    return std::unique_ptr<render::OverlayPass>(new UiOverlay(std::move(*renderer)));
}

}  // namespace engine::ui
