/*
 * Tests the check that compares the recorded build number with the size of GameAssembly.dll in the
 * recorded game folder, and gives that folder when they differ and the present size was not
 * dismissed. Two tables cover the helpers that trim text and parse numbers. A third runs each set
 * of records at three exporter locations, going through the folder lookup first so that both parts
 * are tested together. The last tests change files between calls to cover unreadable records,
 * links and dismissals.
 */
#include "src/import/game_check.hpp"

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "src/import/exporter_dir.hpp"
#include "tests/import/temp_tree.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {
namespace {

struct TrimCase {
    std::string text;
    std::string expected;
};

class TrimUnicode : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    EXPECT_EQ(trim_unicode(GetParam().text), GetParam().expected);
}

// The bytes C0 A0 are an overlong form of the space (0x20), so a lax decoder would trim them. E2
// 80 is the cut-off start of a three-byte character; in that case only the plain spaces around the
// text go.
INSTANTIATE_TEST_SUITE_P(Cases, TrimUnicode,
                         ::testing::Values(TrimCase{" \t\r\n/games/My Game\n", "/games/My Game"},
                                           TrimCase{"\u00A0\u3000x y\u2029\u0085", "x y"},
                                           TrimCase{"\u200Bx", "\u200Bx"},  // zero width space is no white space
                                           TrimCase{"\u00E9", "\u00E9"}, TrimCase{" \n ", ""}, TrimCase{"", ""},
                                           // ill-formed bytes are text, never white space
                                           TrimCase{"\xC0\xA0x\xC0\xA0", "\xC0\xA0x\xC0\xA0"},
                                           TrimCase{" \x80x\xE2\x80 ", "\x80x\xE2\x80"}));

struct NumberCase {
    std::string text;
    std::optional<uint64_t> expected;
};

class ParseU64Decimal : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ParseU64Decimal, AcceptsOnlyPlainDigitsWithAnOptionalPlus) {
    EXPECT_EQ(parse_u64_decimal(GetParam().text), GetParam().expected);
}

// 18446744073709551615 is the largest 64-bit value; one more must be refused rather than wrap to
// 0. Leading zeros are harmless, but a second sign, inner spaces and digits outside ASCII are not
// accepted.
INSTANTIATE_TEST_SUITE_P(Cases, ParseU64Decimal,
                         ::testing::Values(NumberCase{"123456", 123456}, NumberCase{"+5", 5}, NumberCase{"007", 7},
                                           NumberCase{"18446744073709551615", UINT64_MAX},
                                           NumberCase{"18446744073709551616", std::nullopt},
                                           NumberCase{"99999999999999999999", std::nullopt},
                                           NumberCase{"+", std::nullopt}, NumberCase{"", std::nullopt},
                                           NumberCase{"-1", std::nullopt}, NumberCase{"12a", std::nullopt},
                                           NumberCase{"1 2", std::nullopt}, NumberCase{"++1", std::nullopt},
                                           NumberCase{"\u0661", std::nullopt}));  // Arabic-Indic one

// Where the exporter folder comes from in a case: each must lead the check to the same records.
enum class Location { Override, BesideProgram, PerUserCopy };

// Records of one case; a missing optional means the file does not exist.
struct CheckCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must be unique in the table.
    const char* name;
    std::optional<std::string> game_path;  // "{game}" stands for the real game folder
    std::optional<std::string> build;
    std::optional<std::string> dismissed;
    std::optional<size_t> dll_size;
    bool notice;
};

// GoogleTest finds these overloads through the argument's namespace, so they must stay beside the
// types. Without them it would print a parameter as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Location location, std::ostream* out) { *out << static_cast<int>(location); }
void PrintTo(const TrimCase& c, std::ostream* out) { *out << testing::escaped(c.text); }
void PrintTo(const NumberCase& c, std::ostream* out) { *out << testing::escaped(c.text); }

// The records in the table spell this number out as "123456", so the two must change together.
constexpr size_t kSize = 123456;

class CheckGameInstall : public testing::TempTree,
                         public ::testing::WithParamInterface<std::tuple<Location, CheckCase>> {
protected:
    // Points the environment at an exporter folder for `location` and returns where its records go.
    fs::path prepare(Location location) {
        // Clears what the calling environment may hold, since either variable could redirect the
        // lookup.
        env::remove("BKFR_RE");
        env::remove("APPIMAGE");
        env::set("XDG_DATA_HOME", (root_ / "xdg").string());
        // This folder exists in all three locations, so the override and the per-user copy have to
        // win over it.
        make_exporter("app/exporter");
        switch (location) {
            // The folder is not created here, and in the NothingImported case nothing is written
            // to it either, yet the lookup is expected to return it.
            case Location::Override: env::set("BKFR_RE", (root_ / "chosen").string()); return root_ / "chosen";
            case Location::BesideProgram: return root_ / "app/exporter";
            // APPIMAGE is set in this case alone, which moves the expected folder from beside the
            // program to the data folder set above.
            case Location::PerUserCopy: env::set("APPIMAGE", ""); return root_ / "xdg/bkfr-rewrite/exporter";
        }
        return {};
    }

    fs::path exporter_for_this_case() {
        ExporterSearch search = exporter_search_from_process();
        // The search taken from the process would point at the test program's own folders. Only
        // these two are replaced; the environment part stays as prepare() left it.
        search.program_dir = root_ / "app";
        search.working_dir = root_ / "run";
        return find_exporter_dir(search);
    }

    void write_records(const fs::path& exporter, const CheckCase& c) {
        const fs::path game = root_ / "game folder";
        // put() takes paths below the root, while the exporter folder is absolute.
        const fs::path relative = fs::relative(exporter, root_) / "private";
        if (c.game_path) {
            std::string text = *c.game_path;
            // The real folder is known only at run time, so the table uses a placeholder; 6 is its
            // length. Text without it, as in GamePathRelative, is written unchanged.
            if (const size_t at = text.find("{game}"); at != std::string::npos) {
                text.replace(at, 6, game.string());
            }
            put(relative / "game_path.txt", text);
        }
        if (c.build) {
            put(relative / "game_build.txt", *c.build);
        }
        if (c.dismissed) {
            put(relative / "update_dismissed.txt", *c.dismissed);
        }
        if (c.dll_size) {
            // Only the size matters, so the content is filler. Without a size the file is not made
            // at all.
            put("game folder/GameAssembly.dll", std::string(*c.dll_size, 'x'));
        }
    }
};

TEST_P(CheckGameInstall, NoticeOnlyForAnUndismissedNewBuild) {
    const auto& [location, c] = GetParam();
    const fs::path records = prepare(location);
    write_records(records, c);
    const fs::path exporter = exporter_for_this_case();
    // Stops here if the lookup went elsewhere; otherwise a wrong folder without records would pass
    // each case that expects no notice.
    ASSERT_EQ(exporter, records);
    const auto folder = check_game_install_in(exporter);
    if (c.notice) {
        EXPECT_EQ(folder, root_ / "game folder");
    } else {
        EXPECT_EQ(folder, std::nullopt);
    }
}

// Damaged records are not treated alike. An unreadable build or game path gives no notice, as
// there is nothing to compare, while an unreadable dismissal such as "12x" counts as none and the
// notice stays. The build is the last word of its record: "GameAssembly.dll 100" means 100, which
// differs from 123456 and gives a notice. In DismissedWithPlusSign the file has 5 bytes, so "+5"
// matches it.
const CheckCase kCheckCases[] = {
    {"NothingImported", std::nullopt, std::nullopt, std::nullopt, kSize, false},
    {"NoGamePath", std::nullopt, "100", std::nullopt, kSize, false},
    {"NoBuildRecord", "{game}", std::nullopt, std::nullopt, kSize, false},
    {"GameGone", "{game}", "100", std::nullopt, std::nullopt, false},
    {"SameBuild", "{game}", "123456", std::nullopt, kSize, false},
    {"SameBuildAfterWordAndLineEnd", "{game}\n", "size 123456\n", std::nullopt, kSize, false},
    {"GameChanged", "{game}", "100", std::nullopt, kSize, true},
    {"GameChangedPathWithSpacesAndLineEnd", "  {game}\r\n", "GameAssembly.dll 100", std::nullopt, kSize, true},
    {"ChangeDismissed", "{game}", "100", "123456", kSize, false},
    {"DismissedWithPlusSign", "{game}", "100", "+5", 5, false},
    {"DismissedOtherBuild", "{game}", "100", "99", kSize, true},
    {"DismissalUnreadable", "{game}", "100", "12x", kSize, true},
    {"BuildWithLetter", "{game}", "size 1234a6", std::nullopt, kSize, false},
    {"BuildOverflows", "{game}", "18446744073709551616", std::nullopt, kSize, false},
    {"BuildLoneSign", "{game}", "+", std::nullopt, kSize, false},
    {"GamePathNotUtf8", "{game}\xff", "100", std::nullopt, kSize, false},
    {"GamePathRelative", "game folder", "100", std::nullopt, kSize, false},
    {"GamePathEmpty", " \n", "100", std::nullopt, kSize, false},
};

std::string check_case_name(const ::testing::TestParamInfo<std::tuple<Location, CheckCase>>& info) {
    // Indexed by the enum's value, so the order must follow Location. A result is
    // "Override_GameChanged".
    static const char* const where[] = {"Override", "BesideProgram", "PerUserCopy"};
    return std::string(where[int(std::get<0>(info.param))]) + "_" + std::get<1>(info.param).name;
}

// Three locations times 18 cases make 54 tests.
INSTANTIATE_TEST_SUITE_P(Table, CheckGameInstall,
                         ::testing::Combine(::testing::Values(Location::Override, Location::BesideProgram,
                                                              Location::PerUserCopy),
                                            ::testing::ValuesIn(kCheckCases)),
                         check_case_name);

using CheckGameInstallFiles = testing::TempTree;

TEST_F(CheckGameInstallFiles, UnreadableRecordsGiveNoNotice) {
    // Folders where files should be cannot be read as text.
    put("exporter/private/game_build.txt", "100");
    // One byte against the recorded 100, so a notice is due as soon as the other records can be
    // read.
    put("game/GameAssembly.dll", "x");
    fs::create_directories(root_ / "exporter/private/game_path.txt");
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), std::nullopt);

    // The folder is empty, so a plain remove is enough to make room for the real file.
    fs::remove(root_ / "exporter/private/game_path.txt");
    put("exporter/private/game_path.txt", (root_ / "game").string());
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), root_ / "game");
    // A dismissal that cannot be read must not hide the notice.
    fs::create_directories(root_ / "exporter/private/update_dismissed.txt");
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), root_ / "game");
    fs::remove(root_ / "game/GameAssembly.dll");
    // A folder of this name has no file size to compare, so no notice is given.
    fs::create_directories(root_ / "game/GameAssembly.dll");
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), std::nullopt);
}

TEST_F(CheckGameInstallFiles, GameFileSizeIsReadThroughLinks) {
    put("real/GameAssembly.dll", std::string(7, 'x'));
    // The game folder itself is the link. The 7 bytes are those of the file behind it, and the
    // path returned is the link as recorded, not its target.
    fs::create_directory_symlink(root_ / "real", root_ / "game");
    put("exporter/private/game_path.txt", (root_ / "game").string());
    put("exporter/private/game_build.txt", "7");
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), std::nullopt);
    put("exporter/private/game_build.txt", "8");
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), root_ / "game");
}

TEST_F(CheckGameInstallFiles, DismissingStopsTheNoticeUntilTheGameChangesAgain) {
    put("game/GameAssembly.dll", std::string(12, 'x'));
    put("exporter/private/game_path.txt", (root_ / "game").string());
    put("exporter/private/game_build.txt", "7");
    put("exporter/private/update_dismissed.txt", "5\n");
    // 12 bytes differ from the recorded 7 and from the dismissed 5, so the notice is due before
    // the dismissal.
    ASSERT_EQ(check_game_install_in(root_ / "exporter"), root_ / "game");
    dismiss_update_notice_in(root_ / "exporter", root_ / "game");
    // The present size replaces the old entry, while the build record stays at 7. That is why 13
    // bytes bring the notice back below: they match neither 7 nor 12.
    EXPECT_EQ(slurp(root_ / "exporter/private/update_dismissed.txt"), "12");
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), std::nullopt);
    put("game/GameAssembly.dll", std::string(13, 'x'));
    EXPECT_EQ(check_game_install_in(root_ / "exporter"), root_ / "game");
}

TEST_F(CheckGameInstallFiles, AFailedDismissalIsLoggedAndKeepsTheOldFile) {
    engine::log::Capture log;
    put("exporter/private/update_dismissed.txt", "5");
    // No game file exists yet, so there is no size to write down and the warning names that file.
    dismiss_update_notice_in(root_ / "exporter", root_ / "game");
    EXPECT_TRUE(log.contains(engine::log::Level::warn, "GameAssembly.dll"));

    // Drops the first warning, so the next check sees only what the second call logs.
    log.clear();
    put("game/GameAssembly.dll", "x");
    // Now the size can be read, but the exporter folder does not exist and the write fails.
    dismiss_update_notice_in(root_ / "nowhere", root_ / "game");
    EXPECT_TRUE(log.contains(engine::log::Level::warn, "update_dismissed.txt"));
    // The first call aimed at this file; it must fail before touching the old entry.
    EXPECT_EQ(slurp(root_ / "exporter/private/update_dismissed.txt"), "5");
}

}  // namespace
}  // namespace brickfire::setup
