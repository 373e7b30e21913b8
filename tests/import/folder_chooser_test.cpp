/*
 * Tests how a chosen folder reaches the game search: from the portal, from zenity when no portal
 * answers, or not at all. The fixture gives the chooser an environment of its own, with a PATH
 * that leads only to a temporary folder and no session bus, and each test adds the choosers it
 * wants before starting one. The fake exporter echoes the folder it receives, so the final status
 * shows which choice was passed on. The URI decoding is tested separately from a table.
 */
#include "src/import/folder_chooser.hpp"

#include "fake_exporter.hpp"
#include "fake_portal.hpp"

namespace brickfire::setup::testing {
namespace {

using import_status::Found;
using import_status::NotFound;

struct UriCase {
    const char* uri;
    std::optional<std::string> path;
};

TEST(PathOfFileUri, DecodesLocalFileUrisOnly) {
    // Escapes are decoded once, so %25 gives a plain percent sign and %2F a slash. A byte such as
    // %FF is kept, since paths need not be UTF-8, while %00 is refused because it would cut the
    // path short.
    const UriCase cases[] = {
        {"file:///home/me/Games/Brickfire", "/home/me/Games/Brickfire"},
        {"file://localhost/opt/bf", "/opt/bf"},
        {"file:///home/me/My%20Game%2Fx%25y", "/home/me/My Game/x%y"},
        {"file:///caf%C3%A9%e2%82%ac", "/caf\xC3\xA9\xE2\x82\xAC"},
        {"file:///bytes%FF", "/bytes\xFF"},
        {"file://", std::nullopt},
        {"file://otherhost/opt/bf", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a%zz", std::nullopt},
        {"https://example.org/x", std::nullopt},
        {"/plain/path", std::nullopt},
        {"FILE:///upper", std::nullopt},
    };
    for (const UriCase& c : cases) {
        const std::optional<fs::path> path = path_of_file_uri(c.uri);
        EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path) << c.uri;
    }
}

// The fake exporter finds the game exactly in the folder it is given; without one it finds
// nothing. The chooser's bus and PATH come from the environment store.
class FolderChooser : public FakeExporterTest {
protected:
    void SetUp() override {
        FakeExporterTest::SetUp();
        // The first argument is --find and the second, if present, the folder. Without a folder
        // the test -d fails, nothing is printed and the exit code is still 0, which the tests
        // expect to end in NotFound.
        write_python("printf '%s\\n' \"$@\" > \"$RECORD/args\"; [ -d \"$2\" ] && echo \"$2\"; exit 0\n");
        saved_path_ = env::get("PATH");
        saved_bus_ = env::get("DBUS_SESSION_BUS_ADDRESS");
        // Replaces the whole PATH, so a zenity installed on the machine cannot be picked up and
        // open a real dialog.
        env::set("PATH", tools_.string());
        env::remove("DBUS_SESSION_BUS_ADDRESS");
        // The space makes the portal tests depend on %20 being decoded.
        chosen_ = game_ / "My Game";
        fs::create_directories(chosen_);
    }
    void TearDown() override {
        // The base class waits for the workers to stop, so it runs before the environment they may
        // read is changed back.
        FakeExporterTest::TearDown();
        restore("PATH", saved_path_);
        restore("DBUS_SESSION_BUS_ADDRESS", saved_bus_);
    }
    static void restore(std::string_view name, const std::optional<std::string>& value) {
        // A variable that was unset before is removed again rather than left with a value.
        value ? env::set(name, *value) : env::remove(name);
    }

    // A zenity that records its arguments, prints `output` and exits with `status`.
    void write_zenity(const std::string& output, int status) {
        write_file(tools_ / "zenity",
                   "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (record_ / "zenity").string() + "'\nprintf '%s\\n' '" +
                       output + "'\nexit " + std::to_string(status) + "\n",
                   true);
    }

    std::string uri_of(const fs::path& path) const {
        std::string uri = "file://";
        // Only spaces are escaped, so the path must hold no other character that needs it, such as
        // a percent sign.
        for (const char c : path.string()) {
            uri += c == ' ' ? std::string("%20") : std::string(1, c);
        }
        return uri;
    }

    // Runs the chooser as the Choose folder... button does and gives the search's outcome.
    ImportStatus choose() {
        SetupShared shared;
        start_folder_chooser(shared);
        // The status must already read Searching while the dialog is still open.
        EXPECT_EQ(read_import_status(shared), ImportStatus(import_status::Searching{}));
        return wait_for_status(shared, [](const ImportStatus& s) {
            return std::holds_alternative<Found>(s) || std::holds_alternative<NotFound>(s);
        });
    }

    std::optional<std::string> saved_path_;
    std::optional<std::string> saved_bus_;
    engine::testing::TempFolder tools_folder_;
    const fs::path tools_ = tools_folder_.path();
    fs::path chosen_;
};

TEST_F(FolderChooser, ThePortalsChoiceIsSearched) {
    // Declared before the portal so that it is destroyed after it.
    PrivateBus bus;
    FakePortal portal(bus, PortalAnswer{0, uri_of(chosen_)});
    env::set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EXPECT_EQ(choose(), ImportStatus(Found{chosen_}));
    const FakePortal::Seen seen = portal.seen();
    EXPECT_EQ(seen.requests, 1);
    EXPECT_EQ(seen.title, "The Brickfire folder");
    EXPECT_TRUE(seen.directory);
}

TEST_F(FolderChooser, APortalCancelSearchesWithoutAFolder) {
    PrivateBus bus;
    FakePortal portal(bus, PortalAnswer{1, ""});
    env::set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EXPECT_EQ(choose(), ImportStatus(NotFound{""}));
    EXPECT_EQ(recorded("args"), "--find\n");
}

TEST_F(FolderChooser, OnlyThePeerThatTookTheRequestAnswersIt) {
    PrivateBus bus;
    // The forged answer names game_, which also exists and which the fake exporter would report as
    // found. Only checking the sender leads to chosen_.
    FakePortal portal(bus, PortalAnswer{0, uri_of(chosen_), false, uri_of(game_)});
    env::set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    EXPECT_EQ(choose(), ImportStatus(Found{chosen_}));
}

TEST_F(FolderChooser, ZenityStandsInWhenNoPortalAnswers) {
    PrivateBus bus;  // a bus without a portal on it
    env::set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    write_zenity(chosen_.string(), 0);
    EXPECT_EQ(choose(), ImportStatus(Found{chosen_}));
    EXPECT_EQ(recorded("zenity"), "--file-selection\n--directory\n--title=The Brickfire folder\n");
}

TEST_F(FolderChooser, AZenityCancelSearchesWithoutAFolder) {
    write_zenity("", 1);
    EXPECT_EQ(choose(), ImportStatus(NotFound{""}));
    EXPECT_EQ(recorded("zenity"), "--file-selection\n--directory\n--title=The Brickfire folder\n");
}

// Neither a bus address nor a zenity exists here, yet the search must still run, with --find as
// its only argument.
TEST_F(FolderChooser, WithNoChooserAtAllTheSearchRunsWithoutAFolder) {
    EXPECT_EQ(choose(), ImportStatus(NotFound{""}));
    EXPECT_EQ(recorded("args"), "--find\n");
}

TEST_F(FolderChooser, StoppingClosesAnOpenDialogAndSearchesNothing) {
    PrivateBus bus;
    FakePortal portal(bus, PortalAnswer{0, "", true});
    env::set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    SetupShared shared;
    start_folder_chooser(shared);
    // Waits for the request, so that the stop meets a dialog that is really open.
    ASSERT_TRUE(eventually([&] { return portal.seen().requests == 1; }));
    kill_exporter(shared);
    EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
    EXPECT_TRUE(eventually([&] { return portal.seen().closed; }));
    EXPECT_EQ(read_import_status(shared), ImportStatus(import_status::Searching{}));
    // The script writes this file whenever it runs for anything but --version, so its absence
    // shows that no search was started.
    EXPECT_EQ(recorded("args"), "<missing>");
}

}  // namespace
}  // namespace brickfire::setup::testing
