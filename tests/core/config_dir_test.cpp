/*
 * Checks which folder config_dir() picks from XDG_CONFIG_HOME and HOME. Each case sets or removes
 * both variables, calls the function once and puts the old values back. The environment belongs to
 * the whole process, so this restoring keeps the cases independent.
 */
#include "src/core/config_dir.hpp"

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "src/core/env.hpp"

namespace brickfire::settings {
namespace {

struct ConfigCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    std::string name;
    // None removes the variable for the call, whatever the process was started with.
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;
    std::string expected;
};

// GoogleTest finds this overload by the argument's type and prints the name on failure instead of
// the raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class ConfigDir : public ::testing::TestWithParam<ConfigCase> {
protected:
    static void put(std::string_view name, const std::optional<std::string>& value) {
        if (value) {
            env::set(name, *value);
        } else {
            env::remove(name);
        }
    }
};

TEST_P(ConfigDir, FollowsXdgThenHomeThenWorkingFolder) {
    const std::optional<std::string> saved_xdg = env::get("XDG_CONFIG_HOME");
    const std::optional<std::string> saved_home = env::get("HOME");
    put("XDG_CONFIG_HOME", GetParam().xdg_config_home);
    put("HOME", GetParam().home);
    const std::filesystem::path dir = config_dir();
    // Restored before the comparison; a variable that was absent at the start is removed again,
    // since its saved value is none.
    put("XDG_CONFIG_HOME", saved_xdg);
    put("HOME", saved_home);
    EXPECT_EQ(dir, std::filesystem::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigDir,
                         ::testing::Values(ConfigCase{"Xdg", "/x/conf", "/home/p", "/x/conf/brickfire"},
                                           ConfigCase{"EmptyXdgCountsAsUnset", "", "/home/p",
                                                      "/home/p/.config/brickfire"},
                                           ConfigCase{"Home", std::nullopt, "/home/p", "/home/p/.config/brickfire"},
                                           ConfigCase{"Neither", std::nullopt, std::nullopt, "./brickfire"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brickfire::settings
