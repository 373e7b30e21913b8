/*
 * Turns an exported screen folder into a record, moves that into a spawned root entity, and finds
 * loose textures by base name. The three files a screen needs are read before an image is
 * requested, so a screen that fails on one of them requests none. The node list then enters the
 * record first, since the texture table and the starting overrides are built from the record's own
 * nodes. The filters must be read before the atlas, font and texture tables, which choose their
 * image settings by them.
 */
#include "src/ui/load_screen.hpp"

#include <algorithm>
#include <cctype>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/base/utf8.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "src/core/asset_settings.hpp"

namespace brickfire::ngui {

namespace {

constexpr std::string_view input_blocker = "InputBlocker";
constexpr std::string_view strings_file = "ui/strings_en-gb.json";

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::ngui"); }

// Reads one file of the screen folder with `read`, or the reason naming the file.
template <typename Read>
auto read_screen_file(const std::filesystem::path& folder, std::string_view file, Read read)
    -> decltype(read(std::string_view{})) {
    const engine::Result<std::string> text = engine::read_file(folder / file);
    if (!text) {
        // The read error goes on as it came; a parse error below gets the file name in front, as
        // `read` is given just the text.
        return engine::Error{text.error()};
    }
    auto parsed = read(*text);
    if (!parsed) {
        return engine::Error{std::string(file) + ": " + parsed.error()};
    }
    return parsed;
}

// A table that may be missing or broken: empty then.
template <typename Table, typename Read>
Table read_optional_table(const std::filesystem::path& path, Read read) {
    // `Table` stands only in the return type, so callers must name it. A file that cannot be read
    // and one that does not parse end alike, with no log line from here.
    const engine::Result<std::string> text = engine::read_file(path);
    if (!text) {
        return {};
    }
    engine::Result<Table> table = read(*text);
    return table ? std::move(table).value() : Table{};
}

bool is_hex_suffixed_png(std::string_view file, std::string_view name) {
    constexpr std::string_view extension = ".png";
    // The length test comes first: it asks for at least one digit and keeps the index and the
    // subtraction below in range. For the name "logo" it needs more than 4 + 1 + 4 = 9 characters,
    // so "logo_.png" is refused.
    if (file.size() <= name.size() + 1 + extension.size() || !file.starts_with(name) || file[name.size()] != '_' ||
        !file.ends_with(extension)) {
        return false;
    }
    // "logo_1f.png" has 11 characters, so 11 - 4 - 1 - 4 = 2 are taken from position 5, "1f".
    // "logo_big_1f.png" gives "big_1f" and fails the digit test, so a longer name with the same
    // start does not match.
    const std::string_view digits = file.substr(name.size() + 1, file.size() - name.size() - 1 - extension.size());
    // The cast is needed because isxdigit is undefined for most negative values, which a plain
    // char can hold.
    return std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

ImageHandle load_ui_image(std::string_view base, const Filters& filters, engine::asset::AssetServer& server,
                          std::string_view png) {
    if (!engine::is_plain_component(png)) {
        logger()->warn("ngui {}: the image name \"{}\" is not a plain file name; treated as missing", base, png);
        return {};
    }
    const std::string path = std::string(base) + "/" + std::string(png);
    const auto filter = filters.find(std::string(png));
    if (filter != filters.end() && filter->second == 0) {
        return server.load<engine::asset::Image, engine::asset::ImageLoaderSettings>(
            path, &asset_settings::unsmoothed_image_settings);
    }
    return server.load<engine::asset::Image>(path);
}

std::map<std::string, AtlasEntry> build_atlas_table(std::map<std::string, AtlasDef> atlases, std::string_view base,
                                                    const Filters& filters, engine::asset::AssetServer& server) {
    std::map<std::string, AtlasEntry> table;
    for (auto& [name, atlas] : atlases) {
        ImageHandle page = load_ui_image(base, filters, server, atlas.png);
        // The page must be requested before this line, as the move takes `atlas.png` away with the
        // rest of the definition.
        table.emplace(name, AtlasEntry{std::move(atlas), std::move(page)});
    }
    return table;
}

std::vector<FontEntry> build_font_table(FontFile fonts, std::string_view base, const Filters& filters,
                                        engine::asset::AssetServer& server) {
    std::vector<FontEntry> table;
    table.reserve(fonts.fonts.size());
    for (auto& [name, font] : fonts.fonts) {
        ImageHandle page = load_ui_image(base, filters, server, font.png);
        table.push_back(FontEntry{std::move(name), std::move(font), std::move(page)});
    }
    return table;
}

std::unordered_map<std::string, ImageHandle> build_texture_table(const std::vector<NodeDef>& nodes,
                                                                 std::string_view base, const Filters& filters,
                                                                 engine::asset::AssetServer& server) {
    std::unordered_map<std::string, ImageHandle> table;
    for (const NodeDef& node : nodes) {
        if (node.texture && node.texture->png) {
            const std::string& png = *node.texture->png;
            // Nodes that share a picture each request it, and the last handle stays: three nodes
            // with one png make three calls and one entry.
            table.insert_or_assign(png, load_ui_image(base, filters, server, png));
        }
    }
    return table;
}

std::unordered_map<uint64_t, bool> initial_active_overrides(const std::vector<NodeDef>& nodes) {
    std::unordered_map<uint64_t, bool> active;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name == input_blocker) {
            active.emplace(i, false);
        }
    }
    return active;
}

engine::Result<NguiScreen> read_screen(engine::asset::AssetServer& server, const std::filesystem::path& data_dir,
                                       std::string_view screen) {
    if (!engine::is_plain_component(screen)) {
        return engine::Error{"the screen name is not a plain folder name"};
    }
    const std::filesystem::path folder = data_dir / "ui" / screen;
    engine::Result<std::vector<NodeDef>> nodes = read_screen_file(folder, "ui.json", read_screen_layout);
    if (!nodes) {
        return engine::Error{nodes.error()};
    }
    engine::Result<std::map<std::string, AtlasDef>> atlases =
        read_screen_file(folder, "atlases.json", read_atlases_file);
    if (!atlases) {
        return engine::Error{atlases.error()};
    }
    engine::Result<FontFile> fonts = read_screen_file(folder, "fonts.json", read_fonts_file);
    if (!fonts) {
        return engine::Error{fonts.error()};
    }
    NguiScreen record = make_screen(std::move(nodes).value());
    // The strings lie beside the screen folders, not in one, so every screen reads the same file.
    record.strings =
        read_optional_table<std::unordered_map<std::string, std::string>>(data_dir / strings_file, read_strings_file);
    // An asset path for the server, without `data_dir`; `folder` above is the path for reading
    // files directly.
    const std::string base = "ui/" + std::string(screen);
    const Filters filters = read_optional_table<Filters>(folder / "filters.json", read_filters_file);
    record.atlases = build_atlas_table(std::move(atlases).value(), base, filters, server);
    record.fonts = build_font_table(std::move(fonts).value(), base, filters, server);
    record.textures = build_texture_table(record.nodes, base, filters, server);
    record.active = initial_active_overrides(record.nodes);
    return record;
}

std::optional<engine::ecs::Entity> load_screen(engine::ecs::Commands& commands, engine::asset::AssetServer& server,
                                               const std::filesystem::path& data_dir, std::string_view screen) {
    engine::Result<NguiScreen> record = read_screen(server, data_dir, screen);
    if (!record) {
        logger()->warn("ngui screen {} not loaded from {}: {}", screen, (data_dir / "ui" / screen).string(),
                       record.error());
        return std::nullopt;
    }
    // Counted now, because the record is moved into the spawn call before the log line needs the
    // number.
    const size_t node_count = record->nodes.size();
    engine::ui::Node root;
    root.width = engine::ui::Val::percent(100.0f);
    root.height = engine::ui::Val::percent(100.0f);
    const engine::ecs::Entity entity =
        commands.spawn(std::move(record).value(), engine::ecs::Name{"ngui " + std::string(screen)}, root,
                       engine::ui::Pickable::ignore(), engine::ui::NoPixelRounding{});
    logger()->info("ngui screen {}: {} nodes", screen, node_count);
    return entity;
}

std::optional<std::string> find_texture_file(const std::filesystem::path& folder, std::string_view name) {
    std::optional<std::string> first;
    std::error_code error;
    // The error-code forms keep a failed listing from throwing. An error while stepping ends the
    // loop, and the best name found so far is returned.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string file = it->path().filename().string();
        // Directory order is unspecified, so the smallest name is kept rather than the first met:
        // "logo_0a.png" wins over "logo_1f.png" in either order.
        if (engine::is_valid_utf8(file) && is_hex_suffixed_png(file, name) && (!first || file < *first)) {
            first = std::move(file);
        }
    }
    return first;
}

std::string resolve_texture_path(const std::filesystem::path& data_dir, std::string_view group, std::string_view name) {
    const std::string folder = "ui/" + std::string(group) + "/textures";
    // The search needs the real folder, while the result stays relative to the data folder: group
    // "hud" and name "logo" can give "ui/hud/textures/logo_1f.png".
    const std::optional<std::string> file = find_texture_file(data_dir / folder, name);
    return folder + "/" + (file ? *file : std::string(name) + ".png");
}

}  // namespace brickfire::ngui
