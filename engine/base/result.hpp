#pragma once
// A value or the reason it could not be made. Errors keep their cause: callers log or pass on
// `error()`, never a bare false.

#include <string>
#include <utility>
#include <variant>

namespace engine {

struct Error {
    std::string reason;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<T>(state_); }
    const T& value() const& { return std::get<T>(state_); }
    T&& value() && { return std::get<T>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const std::string& error() const { return std::get<Error>(state_).reason; }

private:
    std::variant<T, Error> state_;
};

// Success or the reason of a failure, for operations that make no value.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : reason_(std::move(error.reason)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return reason_; }

private:
    std::string reason_;
    bool failed_ = false;
};

}  // namespace engine
