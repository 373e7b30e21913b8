// Meshes on a real device: the first copy of a mesh goes to device-local memory, later copies of a
// changing mesh are written in place into recycled host-visible buffers that no frame in flight
// still reads, and whole frames draw each change without waiting for the GPU.

#include "engine/render/mesh_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu_layout.hpp"
#include "engine/render/material_cache.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

// Squares of side `side` centred at (x, 0, z) for each x, facing +Z, with 32-bit indices.
asset::Mesh squares(const std::vector<float>& xs, float side = 0.6f, float z = 0.0f) {
    asset::Mesh mesh;
    std::vector<uint32_t> indices;
    const float h = side / 2;
    for (float x : xs) {
        const auto first = static_cast<uint32_t>(mesh.positions.size());
        for (glm::vec2 corner : {glm::vec2(-h, -h), glm::vec2(h, -h), glm::vec2(h, h), glm::vec2(-h, h)}) {
            mesh.positions.emplace_back(x + corner.x, corner.y, z);
        }
        for (uint32_t corner : {0u, 1u, 2u, 0u, 2u, 3u}) {
            indices.push_back(first + corner);
        }
    }
    mesh.indices = std::move(indices);
    return mesh;
}

// `count` squares in a row starting at x = `from`.
asset::Mesh row_of(size_t count, float from = 0.0f) {
    std::vector<float> xs;
    for (size_t i = 0; i < count; ++i) {
        xs.push_back(from + float(i));
    }
    return squares(xs);
}

// A device and a cache driven the way the renderer drives it: each frame waits for the frame that
// last used its slot, releases what that frame retired, invalidates the changed meshes, then draws.
class MeshCacheTest : public ::testing::Test {
protected:
    MeshCacheTest() {
        auto made = GpuContext::create(GpuOptions{.validation = true});
        if (!made) {
            ADD_FAILURE() << made.error();
            return;
        }
        gpu = std::move(*made);
        cache = std::make_unique<MeshCache>(*gpu);
    }
    ~MeshCacheTest() override {
        retired = {};
        cache.reset();
        if (gpu) {
            EXPECT_EQ(gpu->validation().errors.load(), 0u) << "Vulkan validation errors";
        }
    }

    // One frame in which `changed` meshes were replaced: returns the copy drawn for `id`.
    const GpuMesh* frame(asset::AssetId id, const asset::Mesh& mesh, bool changed = true) {
        RetiredObjects& slot = retired[frame_number++ % frames_in_flight];
        slot.clear();
        if (changed) {
            cache->invalidate(id, slot);
        }
        return cache->get(id, mesh);
    }

    // The bytes a copy must hold to draw `mesh`.
    static void expect_holds(const GpuMesh& copy, const asset::Mesh& mesh) {
        ASSERT_NE(copy.vertices.mapped(), nullptr);
        ASSERT_NE(copy.indices.mapped(), nullptr);
        const std::vector<std::byte> vertices = interleave_vertices(mesh);
        const std::vector<uint32_t> indices = widen_indices(mesh);
        ASSERT_GE(copy.vertices.size(), vertices.size());
        ASSERT_GE(copy.indices.size(), indices.size() * sizeof(uint32_t));
        if (!vertices.empty()) {
            EXPECT_EQ(std::memcmp(copy.vertices.mapped(), vertices.data(), vertices.size()), 0);
        }
        if (!indices.empty()) {
            EXPECT_EQ(std::memcmp(copy.indices.mapped(), indices.data(), indices.size() * sizeof(uint32_t)), 0);
        }
        EXPECT_EQ(copy.index_count, indices.size());
    }

    std::unique_ptr<GpuContext> gpu;
    std::unique_ptr<MeshCache> cache;
    std::array<RetiredObjects, frames_in_flight> retired;
    uint64_t frame_number = 0;
};

TEST_F(MeshCacheTest, OnlyTheFirstCopyWaitsOnceChangedTheMeshIsWrittenInPlace) {
    ASSERT_TRUE(gpu);
    const asset::Mesh first = row_of(2);
    const uint64_t before = gpu->full_waits();
    const GpuMesh* copy = frame(7, first, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->vertices.mapped(), nullptr) << "a mesh that never changed lives in device-local memory";
    EXPECT_EQ(gpu->full_waits(), before + 1) << "both buffers of the first copy share one wait";
    EXPECT_FALSE(cache->changing(7));

    for (int i = 1; i <= 5; ++i) {
        const asset::Mesh moved = row_of(2, float(i));
        copy = frame(7, moved);
        ASSERT_NE(copy, nullptr);
        expect_holds(*copy, moved);
    }
    EXPECT_TRUE(cache->changing(7));
    EXPECT_EQ(gpu->full_waits(), before + 1);

    // A mesh whose first copy is still to come (just added) is not a changing one.
    frame(8, first);
    EXPECT_FALSE(cache->changing(8));
}

TEST_F(MeshCacheTest, FramesInFlightNeverShareAChangingBufferAndBuffersAreRecycled) {
    ASSERT_TRUE(gpu);
    frame(1, row_of(3), false);
    std::deque<std::array<VkBuffer, 2>> in_flight;  // the buffers of the frames the GPU may still read
    std::set<VkBuffer> seen;
    for (int i = 0; i < 40; ++i) {
        const GpuMesh* copy = frame(1, row_of(3, float(i % 5)));
        ASSERT_NE(copy, nullptr);
        const std::array<VkBuffer, 2> used{copy->vertices.handle(), copy->indices.handle()};
        for (const auto& busy : in_flight) {
            for (VkBuffer buffer : used) {
                EXPECT_EQ(std::count(busy.begin(), busy.end(), buffer), 0)
                    << "frame " << i << " writes a buffer that a frame in flight reads";
            }
        }
        in_flight.push_back(used);
        if (in_flight.size() > frames_in_flight - 1) {
            in_flight.pop_front();
        }
        seen.insert(used.begin(), used.end());
    }
    // Two buffers per frame in flight plus two being written, reused round after round.
    EXPECT_LE(seen.size(), 2 * (frames_in_flight + 1));
}

TEST_F(MeshCacheTest, GrowingAndShrinkingKeepsEveryVertexInPowerOfTwoCapacities) {
    ASSERT_TRUE(gpu);
    frame(3, row_of(1), false);
    for (size_t count : {1, 40, 41, 2000, 3, 0, 700, 1}) {
        const asset::Mesh mesh = row_of(count);
        const GpuMesh* copy = frame(3, mesh);
        ASSERT_NE(copy, nullptr) << count << " squares";
        expect_holds(*copy, mesh);
        const VkDeviceSize needed = mesh.vertex_count() * sizeof(gpu_layout::Vertex);
        EXPECT_TRUE(std::has_single_bit(copy->vertices.size())) << copy->vertices.size();
        EXPECT_LT(copy->vertices.size(), std::max(2 * needed, HostBufferPool::min_capacity + 1))
            << count << " squares: a shrunk mesh must not keep a grown buffer";
    }
}

TEST_F(MeshCacheTest, MeshesWithoutIndicesDrawTheirVerticesInOrder) {
    ASSERT_TRUE(gpu);
    asset::Mesh mesh = row_of(2);
    mesh.indices = std::monostate{};
    frame(4, mesh, false);
    const GpuMesh* copy = frame(4, mesh);
    ASSERT_NE(copy, nullptr);
    expect_holds(*copy, mesh);
    EXPECT_EQ(copy->index_count, 8u);
}

TEST_F(MeshCacheTest, ABrokenChangeWarnsOnceAndTheNextGoodOneDrawsWithoutWaiting) {
    ASSERT_TRUE(gpu);
    frame(5, row_of(2), false);
    frame(5, row_of(2, 1.0f));
    asset::Mesh broken = row_of(2);
    broken.colors.resize(3);  // fewer colours than vertices
    log::Capture capture;
    EXPECT_EQ(frame(5, broken), nullptr);
    EXPECT_EQ(frame(5, broken, false), nullptr);
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "mesh 5 not drawn"));

    const uint64_t before = gpu->full_waits();
    const asset::Mesh fixed = row_of(2, 2.0f);
    const GpuMesh* copy = frame(5, fixed);
    ASSERT_NE(copy, nullptr);
    expect_holds(*copy, fixed);
    EXPECT_EQ(gpu->full_waits(), before);
}

TEST_F(MeshCacheTest, RemovedChangingMeshesAndTheirIdleBuffersAreForgotten) {
    ASSERT_TRUE(gpu);
    // Mesh 10 changes a few times, then is removed (invalidated and never drawn again).
    frame(10, row_of(100), false);
    for (int i = 0; i < 3; ++i) {
        frame(10, row_of(100, float(i)));
    }
    RetiredObjects& slot = retired[frame_number++ % frames_in_flight];
    slot.clear();
    cache->invalidate(10, slot);
    ASSERT_TRUE(cache->changing(10));
    // Mesh 11, of another size, keeps changing every frame long after.
    frame(11, row_of(1), false);
    size_t idle_with_removed = 0;
    for (int i = 0; i < 300; ++i) {
        frame(11, row_of(1, float(i % 3)));
        if (i == 10) {
            idle_with_removed = cache->pool().idle();
        }
    }
    EXPECT_FALSE(cache->changing(10));
    EXPECT_TRUE(cache->changing(11));
    EXPECT_LT(cache->pool().idle(), idle_with_removed) << "the removed mesh's buffers are still held";
}

// Whole frames: a mesh asset replaced every frame is drawn as it is now, and changing meshes never
// make a frame wait for the GPU.
class ChangingMeshFrames : public RenderApp {
protected:
    // The pixel column of world x on the plane z = 0 seen from the camera at z = 5.
    static uint32_t column(float x) {
        const float half_width = 5.0f * std::tan(PerspectiveProjection{}.fov_y / 2);
        return static_cast<uint32_t>(std::lround(width / 2.0f + x / half_width * (width / 2.0f)));
    }
    void replace(asset::AssetId id, asset::Mesh mesh) {
        *world().res_mut<asset::Assets<asset::Mesh>>().get_mut(id) = std::move(mesh);
    }
};

TEST_F(ChangingMeshFrames, EachFrameDrawsTheCurrentVerticesWhileTheyMoveGrowAndShrink) {
    const Rgba background{0, 0, 0, 255};
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    const auto mesh = add(squares({-1.0f}));
    object(mesh, unlit({1, 1, 1, 1}));
    struct Step {
        std::vector<float> xs;
        size_t hidden = 0;  // extra squares behind the camera, to grow the buffers
    };
    const std::vector<Step> steps = {{{-1}}, {{0}}, {{1}}, {{-1, 1}, 600}, {{-1, 0, 1}}, {{0}, 2000}, {{1}}, {{}, 1}};
    for (size_t i = 0; i < steps.size(); ++i) {
        asset::Mesh next = squares(steps[i].xs);
        const asset::Mesh hidden = squares(std::vector<float>(steps[i].hidden, 0.0f), 0.6f, 20.0f);
        auto& indices = std::get<std::vector<uint32_t>>(next.indices);
        for (uint32_t index : std::get<std::vector<uint32_t>>(hidden.indices)) {
            indices.push_back(index + static_cast<uint32_t>(next.positions.size()));
        }
        next.positions.insert(next.positions.end(), hidden.positions.begin(), hidden.positions.end());
        if (i > 0) {
            replace(mesh.id(), std::move(next));
        }
        frames();
        const auto image = pixels();
        for (float x : {-1.0f, 0.0f, 1.0f}) {
            const bool drawn = std::find(steps[i].xs.begin(), steps[i].xs.end(), x) != steps[i].xs.end();
            EXPECT_TRUE(
                near_rgba(at(image, width, column(x), height / 2), drawn ? Rgba{255, 255, 255, 255} : background))
                << "step " << i << ", square at x = " << x;
        }
    }
}

TEST_F(ChangingMeshFrames, SteadyFramesWithChangingMeshesNeverWaitForTheGpu) {
    camera({0, 0, 5});
    object(add(squares({0.0f}, 2.0f, -1.0f)), unlit({0, 0, 1, 1}));  // a static mesh beside them
    const auto left = add(row_of(300, -2.0f));
    const auto right = add(row_of(300, 1.0f));
    object(left, unlit({1, 0, 0, 1}));
    object(right, unlit({0, 1, 0, 1}));
    frames(2);  // first copies, pipelines, targets
    const uint64_t before = renderer()->gpu().full_waits();
    for (int i = 0; i < 12; ++i) {
        replace(left.id(), row_of(300 + i * 40, -2.0f + 0.1f * float(i % 2)));
        replace(right.id(), row_of(300 - i * 20, 1.0f - 0.1f * float(i % 2)));
        frames();
    }
    EXPECT_EQ(renderer()->gpu().full_waits(), before);
    EXPECT_TRUE(near_rgba(at(column(-1.0f), height / 2), {255, 0, 0, 255}));  // the left row's latest square
}

}  // namespace
}  // namespace engine::render::testing
