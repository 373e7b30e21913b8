#include "engine/asset/load_context.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>

namespace engine::asset {

namespace {

// One for_each_parallel call, shared with its helpers; a helper that starts after every index was
// taken finds nothing to do and never touches the job.
struct ParallelRun {
    ParallelRun(const std::function<void(size_t)>& job, size_t count) : job(job), count(count) {}

    void work() {
        for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            std::exception_ptr thrown;
            try {
                job(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (thrown && !error) {
                error = thrown;
            }
            if (++done == count) {
                all_done.notify_all();
            }
        }
    }

    const std::function<void(size_t)>& job;
    const size_t count;
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable all_done;
    size_t done = 0;
    std::exception_ptr error;
};

}  // namespace

void LoadContext::for_each_parallel(size_t count, const std::function<void(size_t)>& job) {
    if (count == 0) {
        return;
    }
    auto run = std::make_shared<ParallelRun>(job, count);
    if (submit_) {
        for (size_t helper = 0; helper < std::min<size_t>(helpers_, count - 1); ++helper) {
            submit_([run] { run->work(); });
        }
    }
    run->work();
    std::unique_lock lock(run->mutex);
    run->all_done.wait(lock, [&] { return run->done == run->count; });
    if (run->error) {
        std::rethrow_exception(run->error);
    }
}

std::shared_ptr<HandleAllocator> HandleAllocators::get(std::type_index type) {
    std::lock_guard lock(mutex_);
    auto& allocator = allocators_[type];
    if (!allocator) {
        allocator = std::make_shared<HandleAllocator>();
    }
    return allocator;
}

void LoadContext::commit(AssetStores& stores) {
    for (Pending& pending : pending_) {
        // A sub-asset whose handles are all gone would never be collected: leave it out.
        if (!pending.watch.expired()) {
            pending.insert(stores, pending.id, pending.value);
        }
    }
    pending_.clear();
}

}  // namespace engine::asset
