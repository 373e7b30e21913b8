/*
 * Checks for_each_parallel, which shares indexed jobs between the calling thread and helpers
 * submitted to a worker pool. The caller takes jobs itself, so the call finishes even when no
 * helper ever starts. A job that throws does not stop the others; its exception reaches the caller
 * once they have run.
 */
#include "engine/asset/load_context.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "engine/asset/worker_pool.hpp"

namespace engine::asset {
namespace {

using namespace std::chrono_literals;

// The returned function keeps a reference to the pool, so the pool must outlive each context built
// with it.
LoadContext::Submit submit_to(WorkerPool& pool) {
    return [&pool](std::function<void()> job) { pool.submit(std::move(job)); };
}

TEST(LoadContextParallel, EveryIndexRunsOnceSpreadOverLoaderThreads) {
    WorkerPool pool(4);
    LoadContext context({}, {}, nullptr, submit_to(pool), 3);
    std::vector<std::atomic<int>> runs(64);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    const std::thread::id caller = std::this_thread::get_id();
    // Locks because other jobs may be inserting into the set while this one counts.
    auto thread_count = [&] {
        std::lock_guard lock(mutex);
        return threads.size();
    };
    auto caller_joined = [&] {
        std::lock_guard lock(mutex);
        return threads.contains(caller);
    };
    context.for_each_parallel(runs.size(), [&](size_t i) {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        // Jobs hold on until the calling thread has taken one, and the first job until a second
        // thread works beside it, so a busy machine cannot let the loader threads take them all
        // (each gives up after a while).
        for (int wait = 0; wait < 500 && !caller_joined(); ++wait) {
            std::this_thread::sleep_for(10ms);
        }
        // Only job 0 waits here. Both loops stop after 500 naps of 10 ms, about five seconds, so a
        // failure shows up in the expectations below instead of as a hang.
        for (int wait = 0; i == 0 && wait < 500 && thread_count() < 2; ++wait) {
            std::this_thread::sleep_for(10ms);
        }
        ++runs[i];
    });
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].load(), 1) << i;
    }
    // Read without the lock, which relies on all jobs being done when the call returns.
    EXPECT_GE(threads.size(), 2u);
    EXPECT_TRUE(threads.contains(caller)) << "the calling thread works too";
}

TEST(LoadContextParallel, FinishesAloneWhenEveryLoaderThreadIsBusy) {
    // The only loader thread is the one asking: its helpers could never start.
    WorkerPool pool(1);
    std::promise<int> sum;
    pool.submit([&] {
        LoadContext context({}, {}, nullptr, submit_to(pool), 4);
        std::atomic<int> total{0};
        context.for_each_parallel(10, [&](size_t i) { total += static_cast<int>(i); });
        sum.set_value(total);
    });
    // It does not matter whether set_value has already run: the value waits in the promise's
    // shared state.
    std::future<int> result = sum.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    // 0 + 1 + ... + 9 = 45, so no index was lost or run twice.
    EXPECT_EQ(result.get(), 45);
}

TEST(LoadContextParallel, RethrowsTheFirstFailureAfterTheOtherJobsRan) {
    WorkerPool pool(2);
    // The same promise must hold without a submit function, as in the default context, and with
    // pool helpers.
    for (LoadContext context : {LoadContext(), LoadContext({}, {}, nullptr, submit_to(pool), 2)}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(context.for_each_parallel(8,
                                               [&](size_t i) {
                                                   ++ran;
                                                   if (i == 3) {
                                                       throw std::runtime_error("bad picture");
                                                   }
                                               }),
                     std::runtime_error);
        // Job 3 counts itself before it throws, so it is among the 8.
        EXPECT_EQ(ran.load(), 8);
    }
}

}  // namespace
}  // namespace engine::asset
