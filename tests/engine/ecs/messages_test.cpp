/*
 * Checks how messages written to a world reach their readers and when they are dropped. Each
 * reader owns a MessageCursor that remembers how far it has read, while the queue belongs to the
 * world and moves on with update_messages. A type must be registered with add_message before its
 * messages are kept. The tests mix writes, swaps and reads, and compare the ids that come out.
 */
#include "engine/ecs/messages.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/log.hpp"
#include "engine/ecs/world.hpp"

namespace engine::ecs {
namespace {

struct Hit {
    int id = 0;
};

// Walking the result moves the cursor along, so a second call with the same cursor returns only
// what was written in between.
std::vector<int> read_all(World& world, MessageCursor<Hit>& cursor) {
    std::vector<int> ids;
    for (const Hit& hit : world.read(cursor)) {
        ids.push_back(hit.id);
    }
    return ids;
}

TEST(Messages, AMessageLivesUntilTheSecondSwapAfterItWasWritten) {
    World world;
    world.add_message<Hit>();
    world.write(Hit{1});
    world.update_messages();
    world.write(Hit{2});

    // A new cursor starts at the oldest message still held: Hit 1 has been through one swap and
    // Hit 2 through none, so both come out.
    MessageCursor<Hit> late_reader;
    EXPECT_EQ(read_all(world, late_reader), (std::vector<int>{1, 2}));
    world.update_messages();
    MessageCursor<Hit> later_reader;
    EXPECT_EQ(read_all(world, later_reader), (std::vector<int>{2}));
    world.update_messages();
    MessageCursor<Hit> last_reader;
    EXPECT_TRUE(read_all(world, last_reader).empty());
}

TEST(Messages, EveryReaderSeesEachMessageOnce) {
    World world;
    world.add_message<Hit>();
    MessageCursor<Hit> first, second;
    world.write(Hit{1});
    EXPECT_EQ(read_all(world, first), (std::vector<int>{1}));
    world.write(Hit{2});
    world.update_messages();
    world.write(Hit{3});
    EXPECT_EQ(read_all(world, first), (std::vector<int>{2, 3}));
    EXPECT_EQ(read_all(world, second), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(read_all(world, first).empty());
    EXPECT_TRUE(world.read(second).empty());
}

TEST(Messages, AReaderThatStopsMidwayResumesWhereItStopped) {
    World world;
    world.add_message<Hit>();
    for (int id = 1; id <= 4; ++id) {
        world.write(Hit{id});
    }
    MessageCursor<Hit> cursor;
    for (const Hit& hit : world.read(cursor)) {
        if (hit.id == 2) {
            break;
        }
    }
    // Hit 2 counts as read although the loop broke off on it, leaving 3 and 4. Asking for the size
    // does not move the cursor, so the next read still gets both.
    EXPECT_EQ(world.read(cursor).size(), 2u);
    EXPECT_EQ(read_all(world, cursor), (std::vector<int>{3, 4}));
}

TEST(Messages, AReaderThatFallsBehindSkipsWhatWasDropped) {
    World world;
    world.add_message<Hit>();
    MessageCursor<Hit> cursor;
    world.write(Hit{1});
    world.update_messages();
    // The second swap drops Hit 1 before this cursor has read anything; the reader must carry on
    // with Hit 2.
    world.update_messages();
    world.write(Hit{2});
    EXPECT_EQ(read_all(world, cursor), (std::vector<int>{2}));
}

TEST(Messages, UnregisteredTypesAreDroppedWithAWarningAndReadAsEmpty) {
    World world;
    log::Capture capture;
    EXPECT_FALSE(world.write(Hit{1}));
    EXPECT_TRUE(capture.contains(log::Level::warn, "Hit dropped"));
    MessageCursor<Hit> cursor;
    EXPECT_TRUE(read_all(world, cursor).empty());
    // A second registration keeps the queue and what is in it.
    world.add_message<Hit>();
    world.write(Hit{2});
    world.add_message<Hit>();
    EXPECT_EQ(read_all(world, cursor), (std::vector<int>{2}));
}

}  // namespace
}  // namespace engine::ecs
