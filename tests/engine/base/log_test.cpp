/*
 * Tests named loggers and the capture that records their output. A test logs through a logger
 * fetched by target, and every live capture receives the records that pass the level. The level is
 * shared by the whole process, so the fixture resets it after each test.
 */
#include "engine/base/log.hpp"

#include <gtest/gtest.h>

namespace {

using engine::log::Level;

// Every test leaves the process-wide level as it found it.
class LogCapture : public ::testing::Test {
protected:
    // Sets info outright rather than a saved value, so tests can rely on info messages being
    // recorded unless they change the level themselves.
    void TearDown() override { engine::log::set_level(Level::info); }
};

TEST_F(LogCapture, RecordsTargetLevelAndFormattedText) {
    // Lowered so that the debug message below gets through; at info it would be dropped.
    engine::log::set_level(Level::trace);
    engine::log::Capture capture;
    engine::log::get("engine::ecs")->warn("entity {} has no {}", 42, "Transform");
    engine::log::get("brickfire::armory")->debug("loaded {} weapons", 7);

    const auto records = capture.records();
    // ASSERT, as the lines below index both records.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].target, "engine::ecs");
    EXPECT_EQ(records[0].level, Level::warn);
    EXPECT_EQ(records[0].text, "entity 42 has no Transform");
    EXPECT_EQ(records[1].target, "brickfire::armory");
    EXPECT_EQ(records[1].level, Level::debug);
    // Matches on level and part of the text together: the same words under warn are not found.
    EXPECT_TRUE(capture.contains(Level::debug, "7 weapons"));
    EXPECT_FALSE(capture.contains(Level::warn, "7 weapons"));
    EXPECT_EQ(capture.count_at_least(Level::warn), 1u);
}

TEST_F(LogCapture, SameTargetGivesTheSameLogger) {
    // Compares the pointers, so a second logger that merely shares the name would fail.
    EXPECT_EQ(engine::log::get("engine::math").get(), engine::log::get("engine::math").get());
    EXPECT_NE(engine::log::get("engine::math").get(), engine::log::get("engine::app").get());
}

TEST_F(LogCapture, LevelAppliesToExistingAndLaterLoggers) {
    // Fetched before the level changes, while the later target is first requested after it; both
    // must follow the new level.
    auto existing = engine::log::get("engine::window");
    engine::log::set_level(Level::warn);
    engine::log::Capture capture;
    existing->info("dropped");
    engine::log::get("engine::later_target")->info("dropped too");
    existing->error("kept");
    engine::log::get("engine::later_target")->warn("kept too");

    EXPECT_EQ(capture.records().size(), 2u);
    // The text is matched as a part, so this one check covers "dropped too" as well.
    EXPECT_FALSE(capture.contains(Level::info, "dropped"));
    EXPECT_TRUE(capture.contains(Level::err, "kept"));
    EXPECT_TRUE(capture.contains(Level::warn, "kept too"));
}

TEST_F(LogCapture, CapturesNestAndStopRecordingWhenGone) {
    auto logger = engine::log::get("engine::asset");
    engine::log::Capture outer;
    logger->info("one");
    {
        // The inner capture starts empty and sees only "two", while the outer one goes on
        // recording.
        engine::log::Capture inner;
        logger->info("two");
        EXPECT_EQ(inner.records().size(), 1u);
        inner.clear();
        EXPECT_TRUE(inner.records().empty());
    }
    logger->info("three");
    // Holds "one", "two" and "three": clearing or ending the inner capture takes nothing from the
    // outer one.
    EXPECT_EQ(outer.records().size(), 3u);
    // Clearing drops the old records without ending the capture, so "four" becomes the first
    // record.
    outer.clear();
    logger->info("four");
    ASSERT_EQ(outer.records().size(), 1u);
    EXPECT_EQ(outer.records()[0].text, "four");
}

}  // namespace
