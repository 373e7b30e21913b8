/*
 * Decides whether the game on disk is a build that was neither imported nor dismissed, by
 * comparing the size of its GameAssembly.dll with numbers kept in the exporter's "private" folder.
 * The check reads the recorded folder, then the recorded build, then the live size, and gives up
 * at the first one it cannot get. A dismissal writes the live size back, which the next check
 * reads. The scene's first system turns the outcome into either an Updated status or a fresh
 * search.
 */
#include "src/import/game_check.hpp"

#include <string>
#include <system_error>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/base/utf8.hpp"
#include "src/import/exporter_dir.hpp"
#include "src/import/exporter_runs.hpp"
#include "src/import/setup_state.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {

namespace {

auto logger() { return engine::log::get("brickfire::setup"); }

// The code points with Unicode's White_Space property. U+200B and U+FEFF are not among them, so a
// byte order mark is not trimmed and makes a number unreadable.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// True for bytes of the form 10xxxxxx, which never begin a UTF-8 sequence.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The whole file as text; none when it cannot be read or is not UTF-8 text.
std::optional<std::string> read_text(const fs::path& path) {
    auto bytes = engine::read_file(path);
    if (!bytes || !engine::is_valid_utf8(*bytes)) {
        return std::nullopt;
    }
    return std::move(bytes).value();
}

// With `last_word_only` the number may follow other words: "build 1200" gives 1200. Only an ASCII
// space separates words, and text without one is parsed whole.
std::optional<uint64_t> read_number(const fs::path& path, bool last_word_only) {
    const auto text = read_text(path);
    if (!text) {
        return std::nullopt;
    }
    std::string_view number = trim_unicode(*text);
    if (const size_t space = number.rfind(' '); last_word_only && space != std::string_view::npos) {
        number.remove_prefix(space + 1);
    }
    return parse_u64_decimal(number);
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
    while (!text.empty()) {
        const engine::Utf8Sequence first = engine::decode_utf8(text);
        if (!is_white_space(first.code)) {
            break;
        }
        text.remove_prefix(first.length);
    }
    while (!text.empty()) {
        // Steps back from the last byte to the start of its sequence, at most four bytes in all.
        // For U+3000 (E3 80 80) it passes both 80 bytes and stops at E3.
        size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && is_continuation(text[start])) {
            --start;
        }
        const engine::Utf8Sequence last = engine::decode_utf8(text.substr(start));
        // An ill-formed sequence reads as U+FFFD: text, never white space.
        if (last.length != text.size() - start || !is_white_space(last.code)) {
            break;
        }
        text.remove_suffix(last.length);
    }
    return text;
}

std::optional<uint64_t> parse_u64_decimal(std::string_view text) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, so `value` cannot wrap. With value 1844674407370955161, a
        // digit 5 passes and gives the largest 64-bit number, while a digit 6 lowers the limit to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<fs::path> check_game_install_in(const fs::path& exporter) {
    const fs::path records = exporter / "private";
    const auto game_text = read_text(records / "game_path.txt");
    if (!game_text) {
        return std::nullopt;
    }
    const fs::path game_folder(trim_unicode(*game_text));
    if (!game_folder.is_absolute()) {
        // A relative folder would mean something else in every process that reads it.
        logger()->info("ignoring game folder \"{}\" in {}: not an absolute path", game_folder.string(),
                       (records / "game_path.txt").string());
        return std::nullopt;
    }
    const auto build = read_number(records / "game_build.txt", true);
    if (!build) {
        return std::nullopt;
    }
    std::error_code error;
    const uint64_t size = fs::file_size(game_folder / "GameAssembly.dll", error);
    if (error) {
        return std::nullopt;
    }
    // A missing or unreadable dismissal is no obstacle: the empty optional equals no size. With
    // build 1000 and size 1200 the notice is due; once 1200 is dismissed it is not, until the size
    // changes again.
    const auto dismissed = read_number(records / "update_dismissed.txt", false);
    if (*build == size || dismissed == size) {
        return std::nullopt;
    }
    return game_folder;
}

std::optional<fs::path> check_game_install() { return check_game_install_in(exporter_dir()); }

void dismiss_update_notice_in(const fs::path& exporter, const fs::path& game_folder) {
    const fs::path dismissal = exporter / "private" / "update_dismissed.txt";
    std::error_code error;
    // The size is read now rather than taken from the check, so the dismissal covers the build on
    // disk at this moment.
    const uint64_t size = fs::file_size(game_folder / "GameAssembly.dll", error);
    if (error) {
        logger()->warn("could not dismiss the update notice: cannot read the size of {}: {}",
                       (game_folder / "GameAssembly.dll").string(), error.message());
        return;
    }
    if (engine::Status written = engine::write_file_atomic(dismissal, std::to_string(size)); !written) {
        logger()->warn("could not save {}: {}", dismissal.string(), written.error());
    }
}

void dismiss_update_notice(const fs::path& game_folder) { dismiss_update_notice_in(exporter_dir(), game_folder); }

void start_installed_game_check(engine::Sys& sys) {
    const SetupShared& shared = sys.world().res<SetupShared>();
    // The recorded folder is already known here, so the notice needs no search.
    if (std::optional<fs::path> game_folder = check_game_install()) {
        set_import_status(shared, import_status::Updated{std::move(*game_folder)});
    } else {
        start_game_search(shared, std::nullopt);
    }
}

}  // namespace brickfire::setup
