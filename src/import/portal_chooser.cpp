/*
 * Shows the desktop's folder chooser through the file chooser portal, speaking D-Bus over a
 * private connection made for each request. The exchange has two stages: the method call is
 * acknowledged with the path of a request object, and the choice arrives later as a Response
 * signal from that object. PortalRequest keeps the state of one exchange, while the waiting loop
 * feeds it messages and watches for a stop or a timeout. Unavailable makes the caller try another
 * chooser, so it is given only while no request has been acknowledged; later failures count as a
 * cancel.
 */
#include <dbus/dbus.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "src/core/env.hpp"
#include "src/import/folder_chooser.hpp"

namespace brickfire::setup {

namespace {

constexpr const char* portal_name = "org.freedesktop.portal.Desktop";
constexpr const char* portal_path = "/org/freedesktop/portal/desktop";
constexpr const char* request_interface = "org.freedesktop.portal.Request";
// How long the portal may take to take the request (it may first have to be started).
constexpr std::chrono::seconds request_answer_time{10};
// How often a waiting chooser looks whether it must stop.
constexpr int stop_check_ms = 100;

struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// libdbus requires a private connection to be closed before its last reference is dropped;
// unreferencing alone is not enough.
struct ConnectionClose {
    void operator()(DBusConnection* connection) const {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionClose>;

// Frees a DBusError's text when it ends.
struct BusError {
    DBusError error;
    // A DBusError must be initialised before libdbus may fill it, and freed once. Copying is
    // deleted because two owners would free the same text.
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    std::string text() const { return dbus_error_is_set(&error) ? std::string(error.message) : "unknown error"; }
};

ChooserAnswer unavailable(std::string reason) { return chooser_answer::Unavailable{std::move(reason)}; }

// A private connection to the session bus, registered; none with the reason.
std::variant<Connection, std::string> connect_session_bus() {
    const std::optional<std::string> address = env::get("DBUS_SESSION_BUS_ADDRESS");
    if (!address) {
        return std::string("no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    }
    BusError error;
    Connection connection(dbus_connection_open_private(address->c_str(), &error.error));
    if (!connection) {
        return "cannot reach the session bus: " + error.text();
    }
    // libdbus can end the whole process when a bus connection is lost. With this off, the loss
    // shows up as a false result from the read in `wait_for_answer`.
    dbus_connection_set_exit_on_disconnect(connection.get(), FALSE);
    if (!dbus_bus_register(connection.get(), &error.error)) {
        return "cannot register on the session bus: " + error.text();
    }
    return connection;
}

// The request object the portal makes for `token`, derived from our unique name.
std::string expected_request_path(DBusConnection* connection, const std::string& token) {
    // The unique name ":1.42" becomes "1_42", so token "brickfire0" gives
    // "/org/freedesktop/portal/desktop/request/1_42/brickfire0". The connection must already be
    // registered, or it has no unique name.
    std::string sender = dbus_bus_get_unique_name(connection);
    if (sender.starts_with(':')) {
        sender.erase(0, 1);
    }
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(portal_path) + "/request/" + sender + "/" + token;
}

// The bus delivers a broadcast signal only to connections with a matching rule. The rule narrows
// what arrives but does not check the sender; `take` does that.
void watch_responses(DBusConnection* connection, const std::string& request) {
    const std::string rule =
        "type='signal',interface='" + std::string(request_interface) + "',member='Response',path='" + request + "'";
    dbus_bus_add_match(connection, rule.c_str(), nullptr);  // no error wanted: the call is not blocking
}

// Appends one {key: variant} entry. `value` points at the value itself, so for a string it is the
// address of a `const char*`. `type` and `signature` must name the same D-Bus type, and the inner
// container must be closed before the outer one.
void append_option(DBusMessageIter* options, const char* key, int type, const char* signature, const void* value) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_open_container(options, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic(&variant, type, value);
    dbus_message_iter_close_container(&entry, &variant);
    dbus_message_iter_close_container(options, &entry);
}

// OpenFile("", title, {handle_token: token, directory: true}).
Message open_folder_request(const std::string& token) {
    Message call(
        dbus_message_new_method_call(portal_name, portal_path, "org.freedesktop.portal.FileChooser", "OpenFile"));
    const char* parent_window = "";
    const std::string title(folder_chooser_title);
    const char* title_text = title.c_str();
    const char* token_text = token.c_str();
    // D-Bus booleans are read as a 32-bit `dbus_bool_t`; the address of a C++ `bool` would not do
    // here.
    const dbus_bool_t directory = TRUE;
    DBusMessageIter arguments;
    DBusMessageIter options;
    dbus_message_iter_init_append(call.get(), &arguments);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &parent_window);
    dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &title_text);
    dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options);
    append_option(&options, "handle_token", DBUS_TYPE_STRING, "s", &token_text);
    append_option(&options, "directory", DBUS_TYPE_BOOLEAN, "b", &directory);
    dbus_message_iter_close_container(&arguments, &options);
    return call;
}

// Addressed to the unique name of the peer that acknowledged the request. No reply is wanted, and
// the flush pushes the message out before the caller drops the connection.
void close_request(DBusConnection* connection, const std::string& request, const std::string& portal) {
    Message close(dbus_message_new_method_call(portal.c_str(), request.c_str(), request_interface, "Close"));
    dbus_message_set_no_reply(close.get(), TRUE);
    dbus_connection_send(connection, close.get(), nullptr);
    dbus_connection_flush(connection);
}

// The first string of an "as" value in `variant`.
std::optional<std::string> first_string(DBusMessageIter* variant) {
    DBusMessageIter array;
    DBusMessageIter strings;
    dbus_message_iter_recurse(variant, &array);
    // Types are checked before each read because `dbus_message_iter_get_basic` writes whatever
    // type the iterator stands on. An empty array has no string at its first position and gives
    // none.
    if (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&array) != DBUS_TYPE_STRING) {
        return std::nullopt;
    }
    dbus_message_iter_recurse(&array, &strings);
    if (dbus_message_iter_get_arg_type(&strings) != DBUS_TYPE_STRING) {
        return std::nullopt;
    }
    const char* text = nullptr;
    dbus_message_iter_get_basic(&strings, &text);
    // The text belongs to the message, so it is copied.
    return std::string(text);
}

// The first of the "uris" in the results dictionary `results` (a{sv}).
std::optional<std::string> first_uri(DBusMessageIter* results) {
    DBusMessageIter entries;
    dbus_message_iter_recurse(results, &entries);
    // Keys other than "uris" are skipped. The first "uris" holding a variant decides the result,
    // even when that variant contains no string.
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) {
            continue;
        }
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        if (std::string_view(key) == "uris" && dbus_message_iter_next(&entry) &&
            dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_VARIANT) {
            return first_string(&entry);
        }
    }
    return std::nullopt;
}

// Response(u code, a{sv} results): code 0 is a choice, 1 a cancel, anything else a failure.
ChooserAnswer read_response(DBusMessage* response) {
    DBusMessageIter arguments;
    // Every outcome without a usable local folder becomes Cancelled, including a failure code,
    // missing results and a URI that `path_of_file_uri` refuses. The chooser was already taken on
    // by the portal, so a second one should not open.
    dbus_uint32_t code = 2;
    if (!dbus_message_iter_init(response, &arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_UINT32) {
        return chooser_answer::Cancelled{};
    }
    dbus_message_iter_get_basic(&arguments, &code);
    if (code != 0 || !dbus_message_iter_next(&arguments) ||
        dbus_message_iter_get_arg_type(&arguments) != DBUS_TYPE_ARRAY) {
        return chooser_answer::Cancelled{};
    }
    const std::optional<std::string> uri = first_uri(&arguments);
    const std::optional<std::filesystem::path> folder = uri ? path_of_file_uri(*uri) : std::nullopt;
    if (!folder) {
        return chooser_answer::Cancelled{};
    }
    return chooser_answer::Chosen{*folder};
}

// One exchange with the portal: the request, its acknowledgement and the answer.
class PortalRequest {
public:
    PortalRequest(DBusConnection* connection, const std::string& token)
        : connection_(connection), request_(expected_request_path(connection, token)) {}

    bool send(const std::string& token) {
        // The match must be in place before the call goes out; otherwise a quick Response could
        // pass unseen.
        watch_responses(connection_, request_);
        Message call = open_folder_request(token);
        // Stores the call's serial, by which `take` recognises the acknowledgement.
        if (!call || !dbus_connection_send(connection_, call.get(), &serial_)) {
            return false;
        }
        dbus_connection_flush(connection_);
        return true;
    }

    // The answer when `message` completes the exchange.
    std::optional<ChooserAnswer> take(DBusMessage* message) {
        const int type = dbus_message_get_type(message);
        // An empty `portal_` marks the first stage, so a reply is accepted as the acknowledgement
        // only once. An error reply also belongs to this stage and ends the exchange as
        // Unavailable.
        if (portal_.empty() && dbus_message_get_reply_serial(message) == serial_ &&
            (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR)) {
            return take_acknowledgement(message);
        }
        // The portal answers after its acknowledgement (a bus keeps one sender's order), so
        // anything earlier, or from any other peer, is not the answer.
        const char* sender = dbus_message_get_sender(message);
        if (!portal_.empty() && sender != nullptr && portal_ == sender &&
            dbus_message_is_signal(message, request_interface, "Response") &&
            dbus_message_has_path(message, request_.c_str())) {
            return read_response(message);
        }
        return std::nullopt;
    }

    bool acknowledged() const { return !portal_.empty(); }
    // Before the acknowledgement there is no known peer to address, so nothing is sent.
    void close() {
        if (acknowledged()) {
            close_request(connection_, request_, portal_);
        }
    }

private:
    // Gives none on success, which tells the loop to keep waiting for the Response; an answer here
    // means failure.
    std::optional<ChooserAnswer> take_acknowledgement(DBusMessage* reply) {
        BusError error;
        const char* request = nullptr;
        // Leaves `error` unset when the reply is not an error, so the same object can serve the
        // argument check below.
        if (dbus_set_error_from_message(&error.error, reply)) {
            return unavailable("the desktop's file chooser refused: " + error.text());
        }
        if (!dbus_message_get_args(reply, &error.error, DBUS_TYPE_OBJECT_PATH, &request, DBUS_TYPE_INVALID)) {
            return unavailable("the desktop's file chooser answered oddly: " + error.text());
        }
        // From here on `acknowledged` is true: the timeout no longer applies and only this peer's
        // Response is accepted.
        portal_ = dbus_message_get_sender(reply) != nullptr ? dbus_message_get_sender(reply) : "";
        if (portal_.empty()) {
            return unavailable("the desktop's file chooser has no name on the bus");
        }
        // Older portals make the request object elsewhere.
        if (request_ != request) {
            request_ = request;
            watch_responses(connection_, request_);
        }
        return std::nullopt;
    }

    DBusConnection* connection_;
    std::string request_;
    std::string portal_;  // unique name of the peer that took the request
    dbus_uint32_t serial_ = 0;
};

// The counter gives each request of this process its own token, and so its own object path, even
// when worker threads ask at the same time.
std::string next_token() {
    static std::atomic<unsigned> counter{0};
    return "brickfire" + std::to_string(counter.fetch_add(1));
}

ChooserAnswer wait_for_answer(DBusConnection* connection, PortalRequest& request, const SetupShared& shared) {
    // Limits only the wait for the acknowledgement. The player may then take any length of time to
    // choose.
    const auto give_up = std::chrono::steady_clock::now() + request_answer_time;
    for (;;) {
        if (is_stopping(shared)) {
            request.close();
            return chooser_answer::Cancelled{};
        }
        if (!request.acknowledged() && std::chrono::steady_clock::now() > give_up) {
            return unavailable("the desktop's file chooser did not answer");
        }
        // Returns when there is traffic or after 100 ms, which bounds how long a stop goes
        // unnoticed. False means the connection is gone; before the acknowledgement this still
        // lets the caller fall back to another chooser.
        if (!dbus_connection_read_write(connection, stop_check_ms)) {
            return request.acknowledged() ? ChooserAnswer(chooser_answer::Cancelled{})
                                          : unavailable("the session bus went away");
        }
        // One read can bring in several messages, so the queue is emptied before waiting again; a
        // message left there would sit until a later round.
        while (Message message{dbus_connection_pop_message(connection)}) {
            if (std::optional<ChooserAnswer> answer = request.take(message.get())) {
                return std::move(*answer);
            }
        }
    }
}

// The value of one hex digit in either case, so 'b' and 'B' give 11; -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::filesystem::path> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) {
        return std::nullopt;
    }
    uri.remove_prefix(scheme.size());
    const size_t path_start = uri.find('/');
    const std::string_view host = uri.substr(0, path_start);
    if (path_start == std::string_view::npos || !(host.empty() || host == "localhost")) {
        return std::nullopt;
    }
    std::string path;
    for (size_t i = path_start; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // The bounds test keeps a cut-off escape such as "%2" at the end from reading past the
        // text, and the low digit is read only after a valid high one. "%20" gives 2 * 16 + 0 =
        // 32, a space; "%00" is refused because a NUL would cut the path short in C calls.
        const int high = i + 2 < uri.size() ? hex_value(uri[i + 1]) : -1;
        const int low = high >= 0 ? hex_value(uri[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) {
            return std::nullopt;
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return std::filesystem::path(path);
}

ChooserAnswer ask_portal_for_folder(const SetupShared& shared) {
    auto bus = connect_session_bus();
    if (auto* reason = std::get_if<std::string>(&bus)) {
        return unavailable(*reason);
    }
    // `request` borrows this pointer, so `bus` has to outlive it; being declared first, it is
    // destroyed last.
    DBusConnection* connection = std::get<Connection>(bus).get();
    const std::string token = next_token();
    PortalRequest request(connection, token);
    if (!request.send(token)) {
        return unavailable("cannot send to the session bus");
    }
    return wait_for_answer(connection, request, shared);
}

}  // namespace brickfire::setup
