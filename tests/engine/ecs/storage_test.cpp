#include "engine/ecs/storage.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace engine::ecs {
namespace {

// How many slots from `slot` on really hold live entities with indices counting up by one.
uint32_t true_run(const StorageBase& storage, uint32_t slot) {
    const std::vector<Entity>& dense = storage.dense();
    uint32_t length = 0;
    while (slot + length < dense.size() && !dense[slot + length].is_none() &&
           (length == 0 || dense[slot + length].index == dense[slot].index + length)) {
        ++length;
    }
    return length;
}

// A run the storage reports must really be there: a query trusts it to skip every lookup.
void expect_runs_sound(const StorageBase& storage, const std::string& context) {
    for (uint32_t slot = 0; slot < storage.dense().size(); ++slot) {
        ASSERT_LE(storage.consecutive_from(slot, UINT32_MAX), true_run(storage, slot)) << context << ", slot " << slot;
    }
}

TEST(SparseSetRuns, EntitiesInsertedInIndexOrderFormOneRunAcrossBlocks) {
    SparseSet<int> set;
    for (uint32_t index = 10; index < 10 + 3 * kRunBlock + 5; ++index) {
        set.insert(Entity{index, 1}, int(index), 1);
    }
    const uint32_t size = 3 * kRunBlock + 5;
    EXPECT_EQ(set.consecutive_from(0, UINT32_MAX), size);
    EXPECT_EQ(set.consecutive_from(kRunBlock + 7, UINT32_MAX), size - kRunBlock - 7);
    EXPECT_EQ(set.consecutive_from(size - 1, UINT32_MAX), 1u);
    // The look-ahead stops soon after the limit instead of walking every block.
    EXPECT_GE(set.consecutive_from(0, 10), 10u);
    EXPECT_LE(set.consecutive_from(0, 10), kRunBlock);
}

TEST(SparseSetRuns, HolesAndIndexJumpsEndRuns) {
    SparseSet<int> set;
    for (uint32_t index = 0; index < 2 * kRunBlock; ++index) {
        set.insert(Entity{index, 1}, 0, 1);
    }
    set.insert(Entity{1000, 1}, 0, 1);  // jumps: starts the third block on its own
    set.insert(Entity{1001, 1}, 0, 1);
    set.remove(Entity{20, 1});

    EXPECT_EQ(set.consecutive_from(0, UINT32_MAX), 20u);
    EXPECT_EQ(set.consecutive_from(19, UINT32_MAX), 1u);
    EXPECT_EQ(set.consecutive_from(20, UINT32_MAX), 0u);
    EXPECT_EQ(set.consecutive_from(kRunBlock, UINT32_MAX), kRunBlock);
    EXPECT_EQ(set.consecutive_from(2 * kRunBlock, UINT32_MAX), 2u);
    expect_runs_sound(set, "after a hole and a jump");
}

TEST(SparseSetRuns, RandomInsertsRemovalsAndCompactionsNeverOverstateARun) {
    std::mt19937 random(7);
    SparseSet<int> set;
    std::vector<bool> present(600, false);
    uint32_t next = 0;
    for (int step = 0; step < 4000; ++step) {
        // Mostly inserts in index order, as spawning does, with jumps and scattered removals.
        if (random() % 10 < 7) {
            set.insert(Entity{next, 1}, step, 1);
            present[next] = true;
            next = static_cast<uint32_t>(random() % 50 == 0 ? random() : next + 1) % present.size();
        } else if (const auto index = static_cast<uint32_t>(random() % present.size()); present[index]) {
            set.remove(Entity{index, 1});
            present[index] = false;
        }
        if (step % 97 == 0) {
            expect_runs_sound(set, "step " + std::to_string(step));
        }
    }
    set.clear();
    for (uint32_t index = 0; index < 200; ++index) {
        set.insert(Entity{index, 1}, 0, 1);
    }
    EXPECT_EQ(set.consecutive_from(0, UINT32_MAX), 200u);
}

TEST(SparseSetRuns, CompactionRebuildsTheRuns) {
    SparseSet<int> set;
    for (uint32_t index = 0; index < 3 * kRunBlock; ++index) {
        set.insert(Entity{index, 1}, 0, 1);
    }
    // Remove every odd index: the holes come to half the slots, so the next insert squeezes them
    // out.
    for (uint32_t index = 1; index < 3 * kRunBlock; index += 2) {
        set.remove(Entity{index, 1});
    }
    set.insert(Entity{5000, 1}, 0, 1);
    ASSERT_EQ(set.dense().size(), set.size());
    EXPECT_EQ(set.consecutive_from(0, UINT32_MAX), 1u);
    expect_runs_sound(set, "after compaction");

    // Removing the other half and inserting in order again gives one run.
    for (uint32_t index = 0; index < 3 * kRunBlock; index += 2) {
        set.remove(Entity{index, 1});
    }
    set.remove(Entity{5000, 1});
    for (uint32_t index = 7; index < 7 + kRunBlock + 3; ++index) {
        set.insert(Entity{index, 1}, 0, 1);
    }
    EXPECT_EQ(set.consecutive_from(0, UINT32_MAX), set.size());
    expect_runs_sound(set, "after emptying and refilling");
}

}  // namespace
}  // namespace engine::ecs
