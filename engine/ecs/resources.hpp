#pragma once
// Resources: one value per type, with the same change ticks as components.

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ecs/storage.hpp"

namespace engine::ecs {

// Thrown by required access to a resource that does not exist; the system runner reports it as
// the failed run of that system.
class MissingResource : public std::runtime_error {
public:
    explicit MissingResource(std::string_view type)
        : std::runtime_error("missing resource " + std::string(type)), type_(type) {}
    // The qualified type name of the missing resource.
    const std::string& type() const { return type_; }

private:
    std::string type_;
};

struct ResourceSlot {
    virtual ~ResourceSlot() = default;
    ComponentTicks ticks;
};

template <typename T>
struct ResourceValue final : ResourceSlot {
    explicit ResourceValue(T v) : value(std::move(v)) {}
    T value;
};

}  // namespace engine::ecs
