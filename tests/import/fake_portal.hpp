/*
 * Lets tests run the folder chooser against a real bus daemon with a scripted portal answer. One
 * class starts the daemon and hands out private connections; the portal takes two of them, one
 * that owns the portal's name and one that plays a foreign sender, and serves requests on its own
 * thread. An OpenFile call is parsed, noted in a record, answered with a request path and then,
 * unless the answer is held, followed by a Response signal on that path. The bus must outlive the
 * portal, which keeps a reference to it.
 */
#pragma once
// A private session bus (dbus-daemon on a socket in a temporary folder) and a fake file chooser
// portal on it: it owns the portal's name, takes OpenFile requests with their request object and
// answers them with the Response signal as told, as the desktop's portal would.

#include <dbus/dbus.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "fake_exporter.hpp"
#include "src/import/child_process.hpp"

namespace brickfire::setup::testing {

class PrivateBus {
public:
    PrivateBus() {
        address_ = "unix:path=" + (folder_ / "bus").string();
        // The config must exist before the daemon starts. Its listen address is the same string
        // that connect() uses, and the own rule lets the fake claim the portal's name.
        write_file(folder_ / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>" +
                       address_ +
                       "</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        // With --nofork the daemon stays the direct child, so the pid kept here is the one the
        // destructor stops and reaps.
        auto daemon = start_child(ChildCommand{"dbus-daemon",
                                               {"--nofork", "--config-file=" + (folder_ / "bus.conf").string()},
                                               std::nullopt,
                                               {"PATH=/usr/bin:/bin"}});
        EXPECT_TRUE(daemon) << daemon.error();
        if (daemon) {
            daemon_ = std::move(daemon).value();
        }
        // Ready once it takes connections.
        EXPECT_TRUE(eventually(
            [this] {
                // Each try opens and closes a connection of its own, so nothing of the probe is
                // left on the bus when the constructor returns.
                DBusConnection* probe = connect();
                if (probe != nullptr) {
                    close(probe);
                }
                return probe != nullptr;
            },
            std::chrono::seconds(10)));
    }
    ~PrivateBus() {
        // Reaping comes last because a pid stays reserved until then. The folder with the socket
        // is a member and so outlives this body.
        if (daemon_.pid > 1) {
            stop_child_group(daemon_.pid);
            wait_for_exit(daemon_.pid);
            reap_child(daemon_.pid);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }

    // A registered private connection to the bus; null on failure.
    DBusConnection* connect() const {
        // A private connection is needed: libdbus shares the ordinary ones per address and forbids
        // closing them. Separate connections also give the portal and the forger different sender
        // names.
        DBusConnection* connection = dbus_connection_open_private(address_.c_str(), nullptr);
        if (connection == nullptr) {
            return nullptr;
        }
        // Otherwise libdbus could end the whole test process when the daemon goes away.
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        // Registering gives the connection its unique name; the daemon refuses other traffic
        // before that.
        if (!dbus_bus_register(connection, nullptr)) {
            close(connection);
            return nullptr;
        }
        return connection;
    }
    static void close(DBusConnection* connection) {
        // libdbus requires a private connection to be closed before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }

private:
    engine::testing::TempFolder temporary_;
    // Declared after temporary_ because it is initialised from it.
    const fs::path folder_ = temporary_.path();
    std::string address_;
    StartedChild daemon_;
};

// How the fake portal answers.
struct PortalAnswer {
    uint32_t code = 0;       // 0 chosen, 1 cancelled
    std::string uri;         // the chosen folder's URI
    bool hold = false;       // never answer (the dialog stays open)
    std::string forged_uri;  // when set, another peer sends this answer first
};

class FakePortal {
public:
    // Both connections and the name are in place before the thread starts, so a chooser started
    // after construction finds the portal on the bus.
    FakePortal(const PrivateBus& bus, PortalAnswer answer) : bus_(bus), answer_(std::move(answer)) {
        portal_ = bus_.connect();
        forger_ = bus_.connect();
        EXPECT_TRUE(portal_ != nullptr && forger_ != nullptr);
        EXPECT_EQ(
            dbus_bus_request_name(portal_, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr),
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePortal() {
        // The thread looks at the flag between reads of at most 20 ms, so the join is short. The
        // connections may be closed only after it, since the thread uses both.
        stop_ = true;
        thread_.join();
        PrivateBus::close(portal_);
        PrivateBus::close(forger_);
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    // Title and directory come from the latest OpenFile call, requests counts them all, and closed
    // stays true once set.
    struct Seen {
        int requests = 0;
        std::string title;
        bool directory = false;
        bool closed = false;
    };
    Seen seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    void serve() {
        while (!stop_) {
            dbus_connection_read_write(portal_, 20);
            // One read can bring in several messages, so the queue is emptied before the next
            // wait. Each popped message is owned here and must be released.
            while (DBusMessage* message = dbus_connection_pop_message(portal_)) {
                handle(message);
                dbus_message_unref(message);
            }
        }
    }

    void handle(DBusMessage* message) {
        if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", "OpenFile")) {
            open_file(message);
        } else if (dbus_message_is_method_call(message, "org.freedesktop.portal.Request", "Close")) {
            std::lock_guard lock(mutex_);
            seen_.closed = true;
        }
    }

    void open_file(DBusMessage* call) {
        DBusMessageIter arguments;
        dbus_message_iter_init(call, &arguments);
        const char* parent = nullptr;
        const char* title = nullptr;
        // The arguments come in a fixed order: parent window, title, options. The parent is read
        // but not used.
        dbus_message_iter_get_basic(&arguments, &parent);
        dbus_message_iter_next(&arguments);
        dbus_message_iter_get_basic(&arguments, &title);
        dbus_message_iter_next(&arguments);
        std::string token;
        bool directory = false;
        read_options(&arguments, token, directory);
        {
            // Noted before the reply goes out, so the record is complete by the time the caller
            // has an answer. The lock ends with this block and is not held during the sends and
            // the sleep below.
            std::lock_guard lock(mutex_);
            ++seen_.requests;
            seen_.title = title;
            seen_.directory = directory;
        }
        // Builds the path a portal client can work out before it calls: the sender without its
        // colon, dots turned into underscores, then the token. Sender ":1.42" with token "t" ends
        // in "/request/1_42/t".
        std::string sender = dbus_message_get_sender(call) + 1;
        std::replace(sender.begin(), sender.end(), '.', '_');
        const std::string request = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
        DBusMessage* reply = dbus_message_new_method_return(call);
        const char* request_path = request.c_str();
        dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &request_path, DBUS_TYPE_INVALID);
        dbus_connection_send(portal_, reply, nullptr);
        dbus_connection_flush(portal_);
        dbus_message_unref(reply);
        if (answer_.hold) {
            return;
        }
        // The forged answer has the same path and a success code, so only its sender differs. The
        // pause gives it time to reach the chooser before the real one.
        if (!answer_.forged_uri.empty()) {
            respond(forger_, request, 0, answer_.forged_uri);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        respond(portal_, request, answer_.code, answer_.uri);
    }

    // Walks the a{sv} dictionary until the iterator no longer stands on an entry. The second
    // recurse opens the variant around each value. Other keys are skipped, and a missing key
    // leaves its output unchanged.
    static void read_options(DBusMessageIter* arguments, std::string& token, bool& directory) {
        DBusMessageIter entries;
        dbus_message_iter_recurse(arguments, &entries);
        for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
            DBusMessageIter entry;
            DBusMessageIter value;
            const char* key = nullptr;
            dbus_message_iter_recurse(&entries, &entry);
            dbus_message_iter_get_basic(&entry, &key);
            dbus_message_iter_next(&entry);
            dbus_message_iter_recurse(&entry, &value);
            if (std::string_view(key) == "handle_token") {
                const char* text = nullptr;
                dbus_message_iter_get_basic(&value, &text);
                token = text;
            } else if (std::string_view(key) == "directory") {
                // libdbus writes a four-byte dbus_bool_t, so reading straight into a bool would
                // overrun it.
                dbus_bool_t flag = FALSE;
                dbus_message_iter_get_basic(&value, &flag);
                directory = flag;
            }
        }
    }

    // Response(code, {"uris": [uri]}) on `request`, sent by `connection`.
    static void respond(DBusConnection* connection, const std::string& request, uint32_t code, const std::string& uri) {
        DBusMessage* signal = dbus_message_new_signal(request.c_str(), "org.freedesktop.portal.Request", "Response");
        DBusMessageIter arguments;
        DBusMessageIter results;
        DBusMessageIter entry;
        DBusMessageIter variant;
        DBusMessageIter uris;
        const char* key = "uris";
        const char* uri_text = uri.c_str();
        dbus_message_iter_init_append(signal, &arguments);
        dbus_message_iter_append_basic(&arguments, DBUS_TYPE_UINT32, &code);
        dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &results);
        // Any other code sends an empty dictionary, which is how a cancel carries no URI.
        if (code == 0) {
            dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            // String values are passed as the address of a char pointer, hence the locals key and
            // uri_text. Containers must be closed in the reverse order of opening.
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
            dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
            dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &uri_text);
            dbus_message_iter_close_container(&variant, &uris);
            dbus_message_iter_close_container(&entry, &variant);
            dbus_message_iter_close_container(&results, &entry);
        }
        dbus_message_iter_close_container(&arguments, &results);
        dbus_connection_send(connection, signal, nullptr);
        dbus_connection_flush(connection);
        dbus_message_unref(signal);
    }

    const PrivateBus& bus_;
    // Not changed once the thread runs, so it is read without the lock.
    PortalAnswer answer_;
    DBusConnection* portal_ = nullptr;
    DBusConnection* forger_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    Seen seen_;
};

}  // namespace brickfire::setup::testing
