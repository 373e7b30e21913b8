#include "engine/render/overlay.hpp"

#include "engine/base/log.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

// What the passes saw, shared with the test after the renderer took the passes.
struct Seen {
    std::vector<uint32_t> prepared_slots;
    std::vector<OverlayTarget> targets;
    int destroyed = 0;
    std::vector<asset::AssetId> probes;                // images looked up at each prepare
    std::vector<std::optional<TextureBinding>> found;  // what the last prepare found for them
};

// Clears a fixed rectangle of every target it runs over to one colour.
class RectanglePass : public OverlayPass {
public:
    RectanglePass(std::shared_ptr<Seen> seen, glm::vec4 color) : seen_(std::move(seen)), color_(color) {}
    ~RectanglePass() override { ++seen_->destroyed; }
    Status prepare(GpuContext&, ecs::World&, const ExtractedFrame&, const RenderTargetLookup& targets,
                   uint32_t slot) override {
        seen_->prepared_slots.push_back(slot);
        seen_->found.clear();
        for (asset::AssetId id : seen_->probes) {
            seen_->found.push_back(targets(id));
        }
        return {};
    }
    void record(VkCommandBuffer cmd, const OverlayTarget& target, uint32_t) override {
        seen_->targets.push_back(target);
        VkClearAttachment clear{VK_IMAGE_ASPECT_COLOR_BIT, 0, {}};
        clear.clearValue.color = {{color_.r, color_.g, color_.b, color_.a}};
        const VkClearRect rect{{{4, 4}, {8, 8}}, 0, 1};
        vkCmdClearAttachments(cmd, 1, &clear, 1, &rect);
    }

private:
    std::shared_ptr<Seen> seen_;
    glm::vec4 color_;
};

class OverlayTest : public RenderApp {
protected:
    void add_pass(glm::vec4 color) {
        auto& passes = world().res_mut<OverlayPasses>();
        passes.makers.push_back([seen = seen, color](GpuContext&) -> Result<std::unique_ptr<OverlayPass>> {
            return std::unique_ptr<OverlayPass>(std::make_unique<RectanglePass>(seen, color));
        });
    }

    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

// The image camera comes last in the frame, yet every camera is drawn before any overlay, and
// image targets get theirs before the window.
TEST_F(OverlayTest, DrawsOverTheLastCameraOfEachTargetAfterAllCameras) {
    world().insert_resource(OverlayPasses{});
    add_pass({0, 1, 0, 1});
    asset::Image canvas;
    canvas.width = 32;
    canvas.height = 16;
    const auto image = add(canvas);
    const auto plain = add(*asset::Image::from_bytes(1, 1, 1, asset::ImageFormat::Rgba8, true, {255, 0, 0, 255}));
    seen->probes = {image.id(), plain.id()};
    camera({0, 0, 5}, Camera{.order = 2,
                             .target = RenderTarget::to_image(image),
                             .clear_color = ClearColorConfig::custom({0, 0, 1, 1})});
    camera({0, 0, 5}, Camera{.order = 0, .clear_color = ClearColorConfig::custom({1, 0, 0, 1})});
    // A later camera on the window covers everything: the overlay still comes after it.
    camera({0, 0, 5}, Camera{.order = 1, .clear_color = ClearColorConfig::custom({1, 1, 0, 1})});
    object(add(rectangle(10, 10)), unlit({1, 1, 1, 1}));
    frames(3);

    EXPECT_TRUE(near_rgba(at(6, 6), {0, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(at(11, 11), {0, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(at(12, 12), {255, 255, 255, 255}));
    const auto drawn = pixels(RenderTarget::to_image(image));
    EXPECT_TRUE(near_rgba(at(drawn, 32, 5, 5), {0, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(at(drawn, 32, 20, 5), {255, 255, 255, 255}));

    ASSERT_EQ(seen->targets.size(), 6u);  // two targets, three frames
    EXPECT_EQ(seen->targets[0].target.kind, RenderTarget::Kind::Image);
    EXPECT_EQ(seen->targets[0].size, glm::uvec2(32, 16));
    EXPECT_EQ(seen->targets[0].last_view, 2u);
    EXPECT_EQ(seen->targets[1].target.kind, RenderTarget::Kind::Window);
    EXPECT_EQ(seen->targets[1].size, glm::uvec2(width, height));
    EXPECT_EQ(seen->targets[1].last_view, 1u);
    EXPECT_NE(seen->targets[1].color_format, VK_FORMAT_UNDEFINED);
    EXPECT_EQ(seen->targets[1].depth_format, ViewTarget::depth_format);
    EXPECT_EQ(seen->prepared_slots, (std::vector<uint32_t>{0, 1, 0}));
    // The image cameras draw into is found; an ordinary picture is not the lookup's business.
    ASSERT_EQ(seen->found.size(), 2u);
    ASSERT_TRUE(seen->found[0].has_value());
    EXPECT_NE(seen->found[0]->view, VK_NULL_HANDLE);
    EXPECT_NE(seen->found[0]->sampler, VK_NULL_HANDLE);
    EXPECT_FALSE(seen->found[1].has_value());
}

TEST_F(OverlayTest, PassesRunInOrderAndFailingMakersAreSkippedOnce) {
    log::Capture capture;
    world().insert_resource(OverlayPasses{});
    add_pass({0, 1, 0, 1});
    world().res_mut<OverlayPasses>().makers.push_back(
        [](GpuContext&) -> Result<std::unique_ptr<OverlayPass>> { return Error{"no font"}; });
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({1, 0, 0, 1})});
    frames(2);
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "no font"));
    EXPECT_TRUE(near_rgba(at(6, 6), {0, 255, 0, 255}));
    // A maker added later is made when first seen; its pass draws after the earlier one.
    add_pass({0, 0, 1, 1});
    frames();
    EXPECT_TRUE(near_rgba(at(6, 6), {0, 0, 255, 255}));
    EXPECT_TRUE(near_rgba(at(30, 30), {255, 0, 0, 255}));
    EXPECT_EQ(renderer()->gpu().validation().errors.load(), 0u);
    world().res_mut<RenderState>().renderer.reset();  // the renderer goes, and its passes with it
    EXPECT_EQ(seen->destroyed, 2);
}

TEST_F(OverlayTest, AWindowWithoutCamerasGetsItsOverlaysOverTheClearColor) {
    world().insert_resource(OverlayPasses{});
    world().insert_resource(ClearColor{{0, 0, 1, 1}});
    add_pass({0, 1, 0, 1});
    frames(2);
    ASSERT_EQ(seen->targets.size(), 2u);
    for (const OverlayTarget& target : seen->targets) {
        EXPECT_EQ(target.target.kind, RenderTarget::Kind::Window);
        EXPECT_EQ(target.last_view, OverlayTarget::no_view);
        EXPECT_EQ(target.size, glm::uvec2(width, height));
    }
    EXPECT_TRUE(near_rgba(at(6, 6), {0, 255, 0, 255}));
    EXPECT_TRUE(near_rgba(at(30, 30), {0, 0, 255, 255}));
}

}  // namespace
}  // namespace engine::render::testing
