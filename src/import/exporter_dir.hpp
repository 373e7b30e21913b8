#pragma once
// Where the outside exporter lives. The folder decides which Python code an import runs and where
// the default data folder is, so it is resolved once per process to an absolute path and never
// changes afterwards.

#include <filesystem>
#include <optional>
#include <string>

namespace brickfire::setup {

// Everything the choice of the exporter folder depends on, gathered from the process by
// `exporter_search_from_process` or given directly by tests.
struct ExporterSearch {
    std::optional<std::string> override_dir;              // BKFR_RE: used as the folder, no search
    bool per_user_copy = false;                           // APPIMAGE is set: run from a per-user copy
    std::optional<std::filesystem::path> program_dir;     // folder holding the running program file
    std::optional<std::filesystem::path> working_dir;     // none when it cannot be read
    std::optional<std::filesystem::path> user_data_home;  // base of the per-user copy
};

// Reads the search inputs from the environment store, /proc/self/exe and the working folder.
ExporterSearch exporter_search_from_process();

// `path` made absolute without touching the file system: a relative path is put below
// `working_dir`; "." components and repeated separators go, ".." stays, a leading "//" and a
// trailing separator stay, links are not resolved. A relative path stays as given without
// `working_dir`.
std::string absolute_lexically(const std::string& path, const std::optional<std::filesystem::path>& working_dir);

// The exporter folder for `search`: `override_dir`, else the first of "<program_dir>/exporter"
// and "../exporter" holding scripts/setup.py (the latter when none does), made absolute; with
// `per_user_copy`, the per-user copy of it when that can be made. Logs the folder chosen.
std::filesystem::path find_exporter_dir(const ExporterSearch& search);

// The process's exporter folder: computed by the first caller (other threads wait for it),
// the same absolute path for the rest of the run.
const std::filesystem::path& exporter_dir();

}  // namespace brickfire::setup
