/*
 * Hands out named spdlog loggers that share one console sink, one capture sink and one level, all
 * held by a registry built on first use. A logged line passes its logger's level check first, then
 * reaches both sinks, and the capture sink copies it into each attached Capture. Lines below the
 * level are therefore not recorded either.
 */
#include "engine/base/log.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace engine::log {

struct Capture::Impl {
    mutable std::mutex mutex;
    std::vector<Record> records;
};

namespace {

// Forwards every line to the live captures. Owned by the registry below.
class CaptureSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    void attach(std::shared_ptr<Capture::Impl> impl) {
        std::lock_guard lock(captures_mutex_);
        captures_.push_back(std::move(impl));
    }
    // Waits for a delivery in progress, because sink_it_ holds the same mutex throughout; once
    // this returns, the capture gets no more lines.
    void detach(const Capture::Impl* impl) {
        std::lock_guard lock(captures_mutex_);
        std::erase_if(captures_, [&](const auto& c) { return c.get() == impl; });
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::lock_guard lock(captures_mutex_);
        if (captures_.empty()) {
            return;
        }
        // The message only views its text during the call, so name and payload are copied into
        // owned strings.
        Record record{std::string(msg.logger_name.begin(), msg.logger_name.end()), msg.level,
                      std::string(msg.payload.begin(), msg.payload.end())};
        for (const auto& capture : captures_) {
            // Lock order is the capture list first, then the single capture. The reading methods
            // of Capture take just their own mutex, so they cannot deadlock with this.
            std::lock_guard capture_lock(capture->mutex);
            capture->records.push_back(record);
        }
    }
    void flush_() override {}

private:
    std::mutex captures_mutex_;
    std::vector<std::shared_ptr<Capture::Impl>> captures_;
};

// Unset or empty gives info, and so does an unknown word such as "verbose".
Level level_from_environment() {
    const char* value = std::getenv("BKFR_LOG");
    if (value == nullptr || *value == '\0') {
        return Level::info;
    }
    Level level = spdlog::level::from_str(value);
    // from_str answers "off" for unknown names; only an explicit "off" may silence the log.
    if (level == Level::off && std::string_view(value) != "off") {
        return Level::info;
    }
    return level;
}

// The process-wide logger registry: the sinks and level shared by every target.
struct Registry {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::sink> console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    std::shared_ptr<CaptureSink> capture = std::make_shared<CaptureSink>();
    Level level = level_from_environment();

    static Registry& instance() {
        static Registry registry;
        return registry;
    }
};

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    Registry& registry = Registry::instance();
    // Lookup and registration share one lock: two threads could otherwise both miss the name, and
    // spdlog throws when a name is registered twice.
    std::lock_guard lock(registry.mutex);
    std::string name(target);
    if (auto existing = spdlog::get(name)) {
        return existing;
    }
    auto logger = std::make_shared<spdlog::logger>(name, spdlog::sinks_init_list{registry.console, registry.capture});
    logger->set_level(registry.level);
    logger->flush_on(Level::warn);
    spdlog::register_logger(logger);
    return logger;
}

void set_level(Level level) {
    Registry& registry = Registry::instance();
    // With the lock held, a logger being created is either registered already and updated here, or
    // created later with the new level.
    std::lock_guard lock(registry.mutex);
    registry.level = level;
    spdlog::apply_all([level](const std::shared_ptr<spdlog::logger>& logger) { logger->set_level(level); });
}

Capture::Capture() : impl_(std::make_shared<Impl>()) { Registry::instance().capture->attach(impl_); }

Capture::~Capture() { Registry::instance().capture->detach(impl_.get()); }

std::vector<Record> Capture::records() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records;
}

bool Capture::contains(Level level, std::string_view needle) const {
    std::lock_guard lock(impl_->mutex);
    return std::any_of(impl_->records.begin(), impl_->records.end(),
                       [&](const Record& r) { return r.level == level && r.text.find(needle) != std::string::npos; });
}

// Levels compare by severity, so asking for warn counts warnings, errors and critical lines.
size_t Capture::count_at_least(Level level) const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<size_t>(
        std::count_if(impl_->records.begin(), impl_->records.end(), [&](const Record& r) { return r.level >= level; }));
}

void Capture::clear() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
}

}  // namespace engine::log
