/*
 * Runs imports against a scripted exporter that sleeps far longer than a test, and checks through
 * the process group id the script records that the exporter ends with whatever started it: a
 * killed game process, a rebuilt import scene or an app going out of scope. The script is written
 * before the import starts, and the group id is read before the owner is ended, so the stop has to
 * reach a process that is already running. The remaining tests run the Startup check of the
 * installed game and look at the status it leaves in SetupShared.
 */
#include <csignal>

#include "engine/app/app.hpp"
#include "engine/base/log.hpp"
#include "fake_exporter.hpp"
#include "src/import/child_process.hpp"
#include "src/import/exporter_runs.hpp"
#include "src/import/game_check.hpp"

namespace brickfire::setup::testing {
namespace {

// Writes the fake's process group id to "pgid", starts a helper process of its own, reports a
// first step and would then run for a long time.
constexpr std::string_view long_import =
    "read -r _ _ _ _ group _ < /proc/$$/stat; echo $group > \"$RECORD/pgid\"\n"
    "sleep 300 &\necho '[1/4] maps'\nsleep 300\n";

using ImportLifetime = FakeExporterTest;

TEST_F(ImportLifetime, KillingTheGameEndsTheExportersWholeGroup) {
    write_python(long_import);
    auto game = start_child(ChildCommand{BKFR_IMPORT_RUNNER, {game_.string()}, std::nullopt, env::snapshot()});
    ASSERT_TRUE(game) << game.error();
    const pid_t group = recorded_group();
    ASSERT_GT(group, 1);
    ::kill(-game->pid, SIGKILL);
    // The script and its helper would each sleep for 300 seconds, so a group that is gone within
    // one second was ended and did not finish by itself.
    EXPECT_TRUE(eventually([&] { return !group_alive(group); }, std::chrono::seconds(1)));
    EXPECT_TRUE(wait_for_exit(game->pid));
    EXPECT_FALSE(reap_child(game->pid));
}

// What building the import scene puts in place.
void build_import_scene(engine::ecs::World& world) {
    world.insert_resource(SetupShared{});
    // Has to follow the insert above, because it takes the SetupShared that is in the world at
    // that moment; in the other order a rebuild would tie it to the previous scene's state.
    world.insert_resource(StopImportOnExit(world.res<SetupShared>()));
}

TEST_F(ImportLifetime, BuildingTheSceneAgainStopsTheRunningImport) {
    write_python(long_import);
    engine::ecs::World world;
    build_import_scene(world);
    // A copy, because the rebuild below replaces the resource and the old import's outcome can
    // then be read only through this one.
    const SetupShared first = world.res<SetupShared>();
    start_import(first, game_);
    const pid_t group = recorded_group();
    ASSERT_GT(group, 1);
    build_import_scene(world);
    EXPECT_TRUE(eventually([&] { return !group_alive(group); }, std::chrono::seconds(1)));
    EXPECT_FALSE(wait_for<import_status::Finished>(first).success);
    EXPECT_EQ(read_import_status(world.res<SetupShared>()), ImportStatus(import_status::Searching{}));
}

TEST_F(ImportLifetime, EndingTheProgramStopsTheImportAndJoinsItsThreads) {
    write_python(long_import);
    pid_t group = 0;
    // Declared outside the block so that the import's final status can still be read once the app
    // is gone.
    SetupShared shared;
    {
        engine::app::App app;
        app.add_plugin("brickfire::setup", setup_plugin_build);
        build_import_scene(app.world());
        shared = app.world().res<SetupShared>();
        start_import(shared, game_);
        group = recorded_group();
        ASSERT_GT(group, 1);
    }
    // Joined: no worker is left to wait for.
    EXPECT_TRUE(stop_import_workers(std::chrono::milliseconds(0)));
    // Checked once, without eventually: the group must already be gone when the app's destruction
    // returns.
    EXPECT_FALSE(group_alive(group));
    EXPECT_FALSE(std::get<import_status::Finished>(read_import_status(shared)).success);
}

TEST_F(ImportLifetime, StoppingTheWorkersGivesUpAfterItsBound) {
    // An exporter that ignores the stop.
    write_python(
        "trap '' TERM\nread -r _ _ _ _ group _ < /proc/$$/stat; echo $group > \"$RECORD/pgid\"\n"
        "while :; do sleep 0.05; done\n");
    SetupShared shared;
    start_import(shared, game_);
    const pid_t group = recorded_group();
    // The negated id goes to kill below, where 0 would signal the test's own group and 1 every
    // process it may signal, so the test must end here on either.
    ASSERT_GT(group, 1);
    // The loop never ends and ignores TERM, so the call has to return false after 300 ms instead
    // of waiting on.
    EXPECT_FALSE(stop_import_workers(std::chrono::milliseconds(300)));
    ::kill(-group, SIGKILL);
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
}

using InstalledGameCheck = FakeExporterTest;

// Runs the system once, as the import scene's Startup does.
void run_check(engine::app::App& app) {
    app.add_systems<engine::app::Startup>(BKFR_SYSTEM(start_installed_game_check));
    app.update();
}

TEST_F(InstalledGameCheck, ShowsTheUpdateNoticeWhenTheGameChanged) {
    write_python("echo 'must not run' > \"$RECORD/ran\"\n");
    write_file(game_ / "GameAssembly.dll", "1234567");
    write_file(exporter_ / "private" / "game_path.txt", game_.string() + "\n");
    // The record says 1234 and the installed GameAssembly.dll is 7 bytes long, so the check sees a
    // changed game.
    write_file(exporter_ / "private" / "game_build.txt", "build 1234\n");
    engine::app::App app;
    app.insert_resource(SetupShared{});
    run_check(app);
    EXPECT_EQ(read_import_status(app.world().res<SetupShared>()), ImportStatus(import_status::Updated{game_}));
    fs::remove_all(exporter_ / "private");
    // A search started by mistake might not have written its record yet, so the workers are waited
    // for before it is read.
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_EQ(recorded("ran"), "<missing>") << "no search runs";
}

TEST_F(InstalledGameCheck, SearchesWhenNoNoticeIsDue) {
    write_python("echo '" + game_.string() + "'\n");
    engine::app::App app;
    app.insert_resource(SetupShared{});
    run_check(app);
    EXPECT_EQ(wait_for<import_status::Found>(app.world().res<SetupShared>()), import_status::Found{game_});
}

TEST_F(InstalledGameCheck, IsSkippedWithAWarningWithoutTheState) {
    engine::log::Capture log;
    engine::app::App app;
    run_check(app);
    EXPECT_TRUE(log.contains(engine::log::Level::warn, "start_installed_game_check"));
}

}  // namespace
}  // namespace brickfire::setup::testing
