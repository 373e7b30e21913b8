#pragma once
// The program's view of its process environment. The real environment must not change while
// other threads may read it, so every switch is read through this guarded store, seeded from the
// environment at first use; the scene switch updates it, and child processes get theirs from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brickfire::env {

// The value of `name`; none when unset or when the value is not valid UTF-8 text.
std::optional<std::string> get(std::string_view name);

// A switch counts as set when it exists with valid text, also an empty one.
bool is_set(std::string_view name);

void set(std::string_view name, std::string_view value);
void remove(std::string_view name);

// Every variable as "NAME=value", for a child process's environment.
std::vector<std::string> snapshot();

}  // namespace brickfire::env
