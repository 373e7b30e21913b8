/*
 * Exercises a store that hands out counted handles: which events it records, when it lets an asset
 * go, and how ids stay apart between stores. Nothing here happens behind the caller's back: an
 * asset without strong handles is counted out by collect_dropped, and events wait in the store
 * until take_events drains them.
 */
#include "engine/asset/assets.hpp"

#include <string>

#include <gtest/gtest.h>

namespace engine::asset {
namespace {

using Kind = AssetEventKind;
using Event = AssetEvent<std::string>;

TEST(Assets, EventsFollowAddChangeAndRemove) {
    Assets<std::string> store;
    Handle<std::string> handle = store.add("first");
    ASSERT_TRUE(handle.is_strong());
    EXPECT_EQ(*store.get(handle), "first");

    *store.get_mut(handle) = "second";
    store.insert(handle.id(), "third");
    EXPECT_EQ(store.remove(handle), std::optional<std::string>("third"));
    EXPECT_EQ(store.remove(handle), std::nullopt);
    EXPECT_EQ(store.get_mut(handle), nullptr);

    // One entry each for the add, the write through get_mut, the insert over a live id and the
    // first remove. The second remove and the get_mut that returned null add nothing.
    const AssetId id = handle.id();
    EXPECT_EQ(store.take_events(),
              (std::vector<Event>{{Kind::Added, id}, {Kind::Modified, id}, {Kind::Modified, id}, {Kind::Removed, id}}));
    EXPECT_TRUE(store.take_events().empty());
}

TEST(Assets, AnAssetGoesWithItsLastStrongHandle) {
    Assets<std::string> store;
    Handle<std::string> kept = store.add("kept");
    Handle<std::string> dropped = store.add("dropped");
    Handle<std::string> copy = dropped;
    // Compares equal to the strong handle but does not keep the asset alive.
    const Handle<std::string> weak = dropped.as_weak();
    EXPECT_EQ(weak, dropped);
    EXPECT_FALSE(weak.is_strong());

    dropped = {};
    EXPECT_EQ(store.collect_dropped(), 0u) << "a strong copy is still alive";
    copy = {};
    EXPECT_EQ(store.collect_dropped(), 1u);
    EXPECT_EQ(store.get(weak), nullptr);
    EXPECT_NE(store.get(kept), nullptr);
    EXPECT_EQ(store.take_events().back(), (Event{Kind::Removed, weak.id()}));
}

TEST(Assets, StoresSharingAnAllocatorNeverReuseIds) {
    auto allocator = std::make_shared<HandleAllocator>();
    Assets<std::string> a(allocator);
    Assets<std::string> b(allocator);
    Handle<std::string> from_a = a.add("a");
    Handle<std::string> from_b = b.add("b");
    EXPECT_NE(from_a.id(), from_b.id());
    EXPECT_TRUE(Handle<std::string>{}.is_none());
}

}  // namespace
}  // namespace engine::asset
