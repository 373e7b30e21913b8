#pragma once
// The interpreter that runs the exporter, and the command line every exporter run starts from.

#include <optional>
#include <string>
#include <vector>

#include "src/import/child_process.hpp"
#include "src/import/setup_state.hpp"

namespace brickfire::setup {

// A program name or path followed by its arguments; at least one element.
using PythonCommand = std::vector<std::string>;

// True when `candidate` run with "--version" exits with status 0 and its standard output
// followed by its standard error contains "Python 3".
bool probe_python(const SetupShared& shared, const PythonCommand& candidate);

// The first accepted of: python/bin/python3 in the exporter folder, "python3", "python" (the
// last two looked up on PATH). None when no candidate works.
std::optional<PythonCommand> find_python(const SetupShared& shared);

// The exporter's command: the interpreter, its arguments and "scripts/setup.py", run in the
// exporter folder with the program's environment plus PYTHONIOENCODING=utf-8. Callers append
// their own arguments.
ChildCommand setup_script_command(const PythonCommand& python);

}  // namespace brickfire::setup
