/*
 * Finds a Python 3 interpreter by running each candidate in turn, and builds the command that
 * starts the exporter with the one accepted. The exporter's own interpreter comes first, so one
 * found on PATH is used only as a fallback.
 */
#include "src/import/python.hpp"

#include "engine/base/utf8.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_dir.hpp"
#include "src/import/tracked_child.hpp"

namespace brickfire::setup {

bool probe_python(const SetupShared& shared, const PythonCommand& candidate) {
    ChildCommand command{candidate.front(), {candidate.begin() + 1, candidate.end()}, std::nullopt, env::snapshot()};
    command.arguments.push_back("--version");
    const auto run = run_captured(shared, command);
    // Both streams are searched because some interpreters print their version on standard error.
    // "Python 2.7.18" is refused.
    return run && run->success && (run->output + run->errors).find("Python 3") != std::string::npos;
}

std::optional<PythonCommand> find_python(const SetupShared& shared) {
    const PythonCommand candidates[] = {
        {engine::lossy_utf8((exporter_dir() / "python" / "bin" / "python3").string())},
        {"python3"},
        {"python"},
    };
    for (const PythonCommand& candidate : candidates) {
        if (probe_python(shared, candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

ChildCommand setup_script_command(const PythonCommand& python) {
    ChildCommand command{python.front(), {python.begin() + 1, python.end()}, exporter_dir(), env::snapshot()};
    command.arguments.push_back("scripts/setup.py");
    // An inherited setting is removed first, so the environment holds a single entry and no older
    // value can win over UTF-8.
    std::erase_if(command.environment, [](const std::string& line) { return line.starts_with("PYTHONIOENCODING="); });
    command.environment.push_back("PYTHONIOENCODING=utf-8");
    return command;
}

}  // namespace brickfire::setup
