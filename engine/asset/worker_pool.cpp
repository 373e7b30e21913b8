/*
 * Runs submitted jobs on a fixed set of threads that share one queue guarded by mutex_, with wake_
 * signalling new work or shutdown.
 */
#include "engine/asset/worker_pool.hpp"

#include <algorithm>

namespace engine::asset {

WorkerPool::WorkerPool(unsigned thread_count) {
    for (unsigned i = 0; i < std::max(thread_count, 1u); ++i) {
        threads_.emplace_back([this] { run(); });
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The lock is released by now, so other threads can take jobs meanwhile, and a job may
        // itself call submit without deadlocking.
        job();
    }
}

}  // namespace engine::asset
