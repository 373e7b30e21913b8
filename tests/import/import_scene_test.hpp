#pragma once
// A fixture for tests of the import scene in an app of the test's making, with the fake exporter
// behind it: frames run until the import's state reaches what the test waits for.

#include <functional>
#include <variant>

#include "engine/app/app.hpp"
#include "fake_exporter.hpp"
#include "src/import/setup_state.hpp"

namespace brickfire::setup::testing {

class ImportSceneTest : public FakeExporterTest {
protected:
    // The state of the import scene built last.
    const SetupShared& shared() { return app.world().res<SetupShared>(); }
    ImportStatus status() { return read_import_status(shared()); }

    // Runs frames until `accept` takes the status; fails the test when it never does.
    void frames_until(const std::function<bool(const ImportStatus&)>& accept) {
        EXPECT_TRUE(eventually([&] {
            app.update();
            return accept(status());
        })) << "last status index "
            << status().index();
    }
    template <typename S>
    void frames_until() {
        frames_until([](const ImportStatus& s) { return std::holds_alternative<S>(s); });
    }

    engine::app::App app;
};

}  // namespace brickfire::setup::testing
