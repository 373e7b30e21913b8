/*
 * Runs import work on background threads and sees that they end before the program does, within a
 * time limit. Each worker has an entry in one registry and marks it done under the registry's lock
 * as its last step. Ended threads are joined by the next start_worker or by stop_import_workers,
 * which first stops the children that workers may be waiting for.
 */
#include "src/import/workers.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

#include "engine/base/log.hpp"

namespace brickfire::setup {

namespace {

constexpr std::chrono::milliseconds exit_bound{2000};

auto logger() { return engine::log::get("brickfire::setup"); }

// The reference to the state keeps it alive for the thread and tells stop_import_workers whose
// children to stop. The registry's mutex guards the done flag.
struct Worker {
    std::thread thread;
    SetupShared shared;
    bool done = false;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<Worker> workers;  // stable addresses: each thread marks its own entry

    // Moves the ended workers out, to be joined without the lock.
    std::list<Worker> take_done() {
        std::list<Worker> done;
        for (auto it = workers.begin(); it != workers.end();) {
            // Taken before the splice, which moves the entry into the other list, where its
            // successor would be the wrong one.
            const auto next = std::next(it);
            if (it->done) {
                done.splice(done.end(), workers, it);
            }
            it = next;
        }
        return done;
    }
};

// Never destroyed: a worker that outlived the exit bound must still find it.
Registry& registry() {
    static Registry* const instance = new Registry;
    return *instance;
}

void join_all(std::list<Worker>& workers) {
    for (Worker& worker : workers) {
        worker.thread.join();
    }
}

// An exception that left the thread's function would end the whole program. Caught here, it is
// logged and the worker still gets marked as done.
void run_body(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& error) {
        logger()->error("import worker ended by an error: {}", error.what());
    } catch (...) {
        logger()->error("import worker ended by an unknown error");
    }
}

}  // namespace

engine::Status start_worker(const SetupShared& shared, std::function<void()> body) {
    Registry& workers = registry();
    std::list<Worker> done;
    engine::Status status;
    {
        std::lock_guard lock(workers.mutex);
        done = workers.take_done();
        Worker& worker = workers.workers.emplace_back(Worker{{}, shared, false});
        try {
            // The thread marks its entry under the lock this call still holds, so it never sees
            // the entry before its handle is stored.
            worker.thread = std::thread([&workers, &worker, body = std::move(body)] {
                run_body(body);
                std::lock_guard lock(workers.mutex);
                worker.done = true;
                workers.ended.notify_all();
            });
        } catch (const std::system_error& error) {
            // The lock has been held since the entry was added, so the last entry is this one.
            // Left in place it would never be done, and every later stop would wait out its full
            // bound.
            workers.workers.pop_back();
            status = engine::Error{std::string("cannot start a thread: ") + error.what()};
        }
    }
    join_all(done);
    return status;
}

bool stop_import_workers(std::chrono::milliseconds bound) {
    Registry& workers = registry();
    std::list<Worker> done;
    bool all_ended = false;
    {
        std::unique_lock lock(workers.mutex);
        for (const Worker& worker : workers.workers) {
            if (!worker.done) {
                // Takes the state's mutex while holding the registry's, so code that holds a
                // state's mutex must not call into the registry.
                kill_exporter(worker.shared);
            }
        }
        // Waiting releases the lock, which the workers need to mark themselves done. With no
        // workers the result is true at once; when the bound passes it is false if one still runs.
        all_ended = workers.ended.wait_for(lock, bound, [&workers] {
            return std::all_of(workers.workers.begin(), workers.workers.end(),
                               [](const Worker& worker) { return worker.done; });
        });
        // After a timeout only the ended workers are taken out. The others stay registered, since
        // joining them would block past the bound.
        done = workers.take_done();
    }
    join_all(done);
    return all_ended;
}

StopImportWorkersOnExit::~StopImportWorkersOnExit() {
    if (armed_ && !stop_import_workers(exit_bound)) {
        logger()->error("import workers still running {} ms after their children were stopped: ending the process",
                        exit_bound.count());
        // _Exit runs no destructors or exit handlers, which a running worker could otherwise find
        // tearing down objects it uses. It flushes nothing either, so the log is written out
        // first.
        logger()->flush();
        std::_Exit(EXIT_FAILURE);
    }
}

// Stops no workers itself: the target is armed if either side was, and the source is disarmed so
// that its destruction does nothing.
StopImportWorkersOnExit& StopImportWorkersOnExit::operator=(StopImportWorkersOnExit&& other) noexcept {
    armed_ = armed_ || other.armed_;
    other.armed_ = false;
    return *this;
}

void setup_plugin_build(engine::app::App& app) { app.insert_resource(StopImportWorkersOnExit{}); }

}  // namespace brickfire::setup
