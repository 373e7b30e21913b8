/*
 * Settles which exporter folder the process uses. The inputs are gathered into one ExporterSearch,
 * and find_exporter_dir then takes the override or tries the candidate folders, and may exchange
 * the winner for a per-user copy made by install_exporter. Apart from that struct, the result
 * depends on what is on disk, so the choice can be tried without changing the process environment.
 * exporter_dir keeps the first answer for the rest of the run.
 */
#include "src/import/exporter_dir.hpp"

#include <system_error>
#include <vector>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_copy.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {

namespace {

auto logger() { return engine::log::get("brickfire::setup"); }

// None when the link cannot be read, for example without /proc; the search then has only the
// candidate relative to the working folder.
std::optional<fs::path> running_program_dir() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error || !program.has_parent_path()) {
        return std::nullopt;
    }
    return program.parent_path();
}

std::optional<fs::path> current_working_dir() {
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    if (error) {
        return std::nullopt;
    }
    return cwd;
}

// An error, such as a folder that may not be entered, counts as no script instead of throwing.
bool has_setup_script(const std::string& folder) {
    std::error_code error;
    return fs::exists(fs::path(folder) / "scripts" / "setup.py", error);
}

// The installed folder beside the program comes first, so the folder the program happens to be
// started from cannot choose which scripts run; "../exporter" serves runs from a source tree.
std::string search_candidates(const ExporterSearch& search) {
    // Serves twice, as the last candidate and as the answer when no candidate holds the script, so
    // the caller gets a path in either case.
    const std::string beside_working_dir = absolute_lexically("../exporter", search.working_dir);
    std::vector<std::string> candidates;
    if (search.program_dir) {
        candidates.push_back(absolute_lexically((*search.program_dir / "exporter").string(), search.working_dir));
    }
    candidates.push_back(beside_working_dir);
    for (const std::string& candidate : candidates) {
        if (has_setup_script(candidate)) {
            return candidate;
        }
    }
    return beside_working_dir;
}

}  // namespace

ExporterSearch exporter_search_from_process() {
    ExporterSearch search;
    search.override_dir = env::get("BKFR_RE");
    search.per_user_copy = env::is_set("APPIMAGE");
    search.program_dir = running_program_dir();
    search.working_dir = current_working_dir();
    search.user_data_home = user_data_home();
    return search;
}

std::string absolute_lexically(const std::string& path, const std::optional<fs::path>& working_dir) {
    const bool relative = path.empty() || path.front() != '/';
    if (relative && !working_dir) {
        return path;
    }
    // With working folder /w, "a//b/./c/" is joined to /w/a//b/./c/ and ends up as /w/a/b/c/; an
    // empty path gives /w/.
    const std::string joined = relative ? working_dir->string() + "/" + path : path;
    // POSIX gives a path starting with exactly two slashes a meaning of its own.
    const bool double_slash = joined.size() >= 2 && joined[1] == '/' && (joined.size() == 2 || joined[2] != '/');
    std::string result = double_slash ? "//" : "/";
    size_t start = 0;
    // When no separator is left, end is the size, so start moves past it and the loop stops.
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string_view component(joined.data() + start, end - start);
        if (!component.empty() && component != ".") {
            if (result.back() != '/') {
                result += '/';
            }
            result += component;
        }
        start = end + 1;
    }
    // The loop skips the empty component after a final separator, so that separator is put back
    // here, except at the root, which already ends in one.
    if (joined.back() == '/' && result.back() != '/') {
        result += '/';
    }
    return result;
}

fs::path find_exporter_dir(const ExporterSearch& search) {
    if (search.override_dir) {
        // Made absolute now so that a later change of the working folder cannot change its meaning.
        const fs::path chosen = absolute_lexically(*search.override_dir, search.working_dir);
        // A missing script only warns: the override still wins, and neither the search nor the
        // per-user copy follows.
        if (!has_setup_script(chosen.string())) {
            logger()->warn("exporter folder {} from BKFR_RE has no scripts/setup.py", chosen.string());
        }
        logger()->info("exporter folder: {} (from BKFR_RE)", chosen.string());
        return chosen;
    }
    fs::path chosen = search_candidates(search);
    if (search.per_user_copy) {
        if (auto copy = install_exporter(chosen, search.user_data_home)) {
            chosen = *copy;
        }
    }
    logger()->info("exporter folder: {}", chosen.string());
    return chosen;
}

const fs::path& exporter_dir() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the returned reference stays valid while the program runs.
    static const fs::path folder = find_exporter_dir(exporter_search_from_process());
    return folder;
}

}  // namespace brickfire::setup
