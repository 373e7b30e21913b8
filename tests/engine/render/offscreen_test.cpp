/*
 * Draws a small scene into an offscreen target on a real Vulkan device and compares single pixels
 * of the picture read back. The fixture makes a fresh context with validation on for each test and
 * counts validation errors as failures when the test ends. The drawing test goes through create,
 * begin, draw, end and read_pixels in that order, and the other test checks that reading without
 * the middle steps is refused.
 */
#include "engine/render/offscreen.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/shaders.hpp"

namespace engine::render {
namespace {

// Seven tightly packed floats: color starts at byte 12 and the stride is 28. The binding and
// attributes in the drawing test take both numbers from this struct, so they follow a change of
// layout, but the formats there must be changed by hand.
struct FlatVertex {
    float position[3];
    float color[4];
};

class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = GpuContext::create(GpuOptions{.validation = true});
        ASSERT_TRUE(created.ok()) << created.error();
        gpu = std::move(created.value());
    }
    // GoogleTest calls this even when SetUp failed, and then gpu is still null. The test body's
    // locals are gone by now, so errors raised while destroying them are counted too.
    void TearDown() override {
        if (gpu) {
            EXPECT_EQ(gpu->validation().errors.load(), 0u);
        }
    }

    // Rows are taken as tightly packed, four bytes a pixel: x = 4, y = 16 at width 32 starts at
    // byte (16 * 32 + 4) * 4 = 2064.
    std::array<uint8_t, 4> pixel(const std::vector<std::byte>& pixels, uint32_t width, uint32_t x, uint32_t y) {
        std::array<uint8_t, 4> rgba;
        std::memcpy(rgba.data(), pixels.data() + (size_t{y} * width + x) * 4, 4);
        return rgba;
    }

    std::unique_ptr<GpuContext> gpu;
};

TEST_F(OffscreenTest, ClearsAndDrawsWithDepthTest) {
    constexpr uint32_t size = 32;
    auto target = OffscreenTarget::create(*gpu, size, size);
    ASSERT_TRUE(target.ok()) << target.error();

    auto vert = create_shader_module(gpu->device(), shaders::flat_vert());
    auto frag = create_shader_module(gpu->device(), shaders::flat_frag());
    ASSERT_TRUE(vert.ok() && frag.ok());
    VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT, 0, 64};
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.pushConstantRangeCount = 1;
    layout_info.pPushConstantRanges = &push;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreatePipelineLayout(gpu->device(), &layout_info, nullptr, &layout), VK_SUCCESS);

    PipelineDesc desc;
    desc.vertex = *vert;
    desc.fragment = *frag;
    desc.layout = layout;
    desc.cull = VK_CULL_MODE_NONE;
    desc.bindings = {{0, sizeof(FlatVertex), VK_VERTEX_INPUT_RATE_VERTEX}};
    desc.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(FlatVertex, position)},
                       {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(FlatVertex, color)}};
    auto pipeline = create_graphics_pipeline(gpu->device(), desc);
    ASSERT_TRUE(pipeline.ok()) << pipeline.error();

    // Two overlapping quads on the left half: the red one is nearer (larger depth in reversed Z)
    // but drawn first, so the depth test must keep it in front of the later green one.
    auto quad = [](float z, float r, float g) {
        std::array<FlatVertex, 6> v;
        const float xy[6][2] = {{-1, -1}, {0, -1}, {0, 1}, {-1, -1}, {0, 1}, {-1, 1}};
        for (int i = 0; i < 6; ++i) {
            v[i] = FlatVertex{{xy[i][0], xy[i][1], z}, {r, g, 0, 1}};
        }
        return v;
    };
    std::array<FlatVertex, 12> vertices;
    auto near_quad = quad(0.75f, 1, 0);
    auto far_quad = quad(0.25f, 0, 1);
    std::copy(near_quad.begin(), near_quad.end(), vertices.begin());
    std::copy(far_quad.begin(), far_quad.end(), vertices.begin() + 6);
    auto buffer = Buffer::create(*gpu, sizeof(vertices), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true);
    ASSERT_TRUE(buffer.ok());
    buffer->write(std::as_bytes(std::span(vertices)));

    // The quads are already in clip space, so an identity matrix is pushed; its 16 floats fill the
    // 64-byte range exactly.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gpu->submit_and_wait([&](VkCommandBuffer cmd) {
        target->begin(cmd, std::array<float, 4>{0, 0, 1, 1});
        vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, *pipeline);
        vkCmdPushConstants(cmd, layout, VK_SHADER_STAGE_VERTEX_BIT, 0, 64, identity);
        VkDeviceSize offset = 0;
        VkBuffer handle = buffer->handle();
        vkCmdBindVertexBuffers(cmd, 0, 1, &handle, &offset);
        vkCmdDraw(cmd, 12, 1, 0, 0);
        target->end(cmd);
    });

    auto pixels = target->read_pixels(*gpu);
    ASSERT_TRUE(pixels.ok()) << pixels.error();
    // The centre of column 4 lies at clip x = 4.5 / 32 * 2 - 1, about -0.72, inside both quads;
    // green here would mean the later quad had won. Column 28 lies at about 0.78, where only the
    // blue clear shows.
    EXPECT_EQ(pixel(*pixels, size, 4, 16), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*pixels, size, 28, 16), (std::array<uint8_t, 4>{0, 0, 255, 255}));

    // Plain Vulkan handles have no owner to free them, so they are destroyed by hand while gpu
    // still holds the device.
    vkDestroyPipeline(gpu->device(), *pipeline, nullptr);
    vkDestroyPipelineLayout(gpu->device(), layout, nullptr);
    vkDestroyShaderModule(gpu->device(), *vert, nullptr);
    vkDestroyShaderModule(gpu->device(), *frag, nullptr);
}

TEST_F(OffscreenTest, ReadingBeforeAnyFrameIsAnError) {
    auto target = OffscreenTarget::create(*gpu, 8, 8);
    ASSERT_TRUE(target.ok());
    EXPECT_FALSE(target->read_pixels(*gpu).ok());
}

}  // namespace
}  // namespace engine::render
