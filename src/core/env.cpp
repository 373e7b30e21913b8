/*
 * Keeps a private copy of the process environment in a mutex-guarded map. The first call to any
 * function here builds the copy, and later reads and changes touch only the map, so a set is seen
 * by get and snapshot but not by getenv.
 */
#include "src/core/env.hpp"

#include <map>
#include <mutex>

#include "engine/base/utf8.hpp"

extern char** environ;

namespace brickfire::env {

namespace {

// Ordered by name; std::less<> lets find take a string_view without building a string.
struct Store {
    std::mutex mutex;
    // Raw bytes as the process got them; validity is checked on reading.
    std::map<std::string, std::string, std::less<>> values;

    Store() {
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            std::string_view text(*entry);
            const size_t equals = text.find('=');
            // Splits at the first '=': "A=b=c" gives name "A" and value "b=c". Entries with no '='
            // or an empty name are dropped.
            if (equals != std::string_view::npos && equals > 0) {
                values.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
            }
        }
    }

    static Store& instance() {
        // A function-local static is built once, even when several threads arrive together.
        static Store store;
        return store;
    }
};

}  // namespace

std::optional<std::string> get(std::string_view name) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex);
    auto found = store.values.find(name);
    if (found == store.values.end() || !engine::is_valid_utf8(found->second)) {
        return std::nullopt;
    }
    // Returned as a copy made under the lock, so a later set or remove can't disturb the caller.
    return found->second;
}

bool is_set(std::string_view name) { return get(name).has_value(); }

void set(std::string_view name, std::string_view value) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex);
    store.values.insert_or_assign(std::string(name), std::string(value));
}

void remove(std::string_view name) {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex);
    auto found = store.values.find(name);
    if (found != store.values.end()) {
        store.values.erase(found);
    }
}

std::vector<std::string> snapshot() {
    Store& store = Store::instance();
    std::lock_guard lock(store.mutex);
    std::vector<std::string> lines;
    lines.reserve(store.values.size());
    for (const auto& [name, value] : store.values) {
        // Raw bytes again: a value that get rejects as invalid UTF-8 is still passed on here.
        lines.push_back(name + "=" + value);
    }
    return lines;
}

}  // namespace brickfire::env
