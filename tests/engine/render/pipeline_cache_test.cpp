// Pipelines by key: a pipeline that cannot be made is tried once per key and warned about once,
// however often a frame asks for it.

#include <gtest/gtest.h>

#include <map>

#include "engine/base/log.hpp"
#include "engine/render/gpu/pipeline.hpp"

namespace engine::render {
namespace {

TEST(PipelinesByKey, AFailureIsTriedAndWarnedOncePerKey) {
    log::Capture capture;
    PipelinesByKey<int> cache("engine::render", "test pipeline");
    std::map<int, int> attempts;
    for (int frame = 0; frame < 3; ++frame) {
        for (int key : {1, 2}) {
            const VkPipeline pipeline = cache.get(key, [&]() -> Result<VkPipeline> {
                ++attempts[key];
                return Error{"shader " + std::to_string(key) + " refused"};
            });
            EXPECT_EQ(pipeline, VK_NULL_HANDLE);
        }
    }
    EXPECT_EQ(attempts, (std::map<int, int>{{1, 1}, {2, 1}}));
    EXPECT_EQ(capture.count_at_least(log::Level::warn), 2u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "test pipeline not made: shader 2 refused"));
    cache.destroy(VK_NULL_HANDLE);  // nothing was made: nothing to destroy
}

}  // namespace
}  // namespace engine::render
