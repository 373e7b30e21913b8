#pragma once
// Small dense ids and readable names for types: components, resources, messages, labels share
// one counter, so tables indexed by id stay small.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace engine::ecs {

using TypeId = uint32_t;

namespace detail {
inline std::atomic<TypeId> next_type_id{0};
}

// The id of `T`, assigned on first use; stable for the life of the process.
template <typename T>
TypeId type_id() {
    static const TypeId id = detail::next_type_id.fetch_add(1);
    return id;
}

// The qualified name of `T` ("brickfire::core::Settings"), for logs and errors.
template <typename T>
constexpr std::string_view type_name() {
    std::string_view text = __PRETTY_FUNCTION__;
    const auto start = text.find("T = ") + 4;
    const auto end = text.find_first_of(";]", start);
    return text.substr(start, end - start);
}

}  // namespace engine::ecs
