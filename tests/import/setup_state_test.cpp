/*
 * Checks how the shared import state is read while another thread may hold its mutex. The copy
 * carries status and problems but drops the exporter's process id, and a held mutex gives an empty
 * result instead of a wait.
 */
#include "src/import/setup_state.hpp"

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace brickfire::setup {
namespace {

TEST(SetupState, AFrameCopyNeverWaitsForAHeldLock) {
    SetupShared shared;
    set_import_status(shared, import_status::Importing{"maps", 2, 9});
    {
        std::lock_guard lock(shared.state->mutex);
        shared.state->state.problems.push_back("Might show a few wrong values: x");
        shared.state->state.exporter_pid = 1234;
    }
    const std::optional<SetupState> copy = try_read_setup_state(shared);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->status, ImportStatus(import_status::Importing{"maps", 2, 9}));
    EXPECT_EQ(copy->problems, std::vector<std::string>{"Might show a few wrong values: x"});
    EXPECT_FALSE(copy->exporter_pid) << "the screen gets no process id";

    std::promise<void> held;
    std::promise<void> release;
    // The lock is held on a second thread because trying a std::mutex its own thread already owns
    // is undefined behaviour.
    std::thread worker([&] {
        std::lock_guard lock(shared.state->mutex);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // EXPECT rather than ASSERT: returning here would destroy a joinable thread and end the
    // program.
    EXPECT_FALSE(try_read_setup_state(shared));
    release.set_value();
    worker.join();
    EXPECT_TRUE(try_read_setup_state(shared));
}

}  // namespace
}  // namespace brickfire::setup
