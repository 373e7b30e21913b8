#pragma once
// Loading an exported screen folder, ui/<screen>/ of the data folder, into a screen record and
// its root entity; and finding exported loose textures by their base name.
//
// The JSON files are read at once on the caller's thread; the images are requested from the
// asset server and arrive later (a missing image leaves its handle without an image). An image
// or font file name that is not one plain file name is refused like a missing file, with a
// warning.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/asset/asset_server.hpp"
#include "engine/base/result.hpp"
#include "engine/ecs/commands.hpp"
#include "src/ui/screen.hpp"

namespace brickfire::ngui {

using Filters = std::unordered_map<std::string, int32_t>;

// The screen record of ui/<screen> under `data_dir`, with its images requested, or the reason it
// cannot be made: the file and what was wrong with it. ui.json, atlases.json and fonts.json must
// read; ui/strings_en-gb.json and filters.json fall back to empty tables.
engine::Result<NguiScreen> read_screen(engine::asset::AssetServer& server, const std::filesystem::path& data_dir,
                                       std::string_view screen);

// Spawns the root entity of ui/<screen> through `commands` and returns its id (valid at once; the
// entity exists once the commands are applied). None when the screen cannot be read; that is
// logged once as a warning naming the folder and the reason, and the caller falls back.
// The root carries the record, the name "ngui <screen>", a UI node 100 % wide and high that
// neither blocks picking nor takes hover, and keeps its layout off whole pixels.
std::optional<engine::ecs::Entity> load_screen(engine::ecs::Commands& commands, engine::asset::AssetServer& server,
                                               const std::filesystem::path& data_dir, std::string_view screen);

// Requests <base>/<png> (an asset path), sampled nearest-neighbour when `filters` maps exactly
// that name to 0, else with the default settings. A name that is not one plain file name gives
// a handle without an image and a warning.
ImageHandle load_ui_image(std::string_view base, const Filters& filters, engine::asset::AssetServer& server,
                          std::string_view png);

std::map<std::string, AtlasEntry> build_atlas_table(std::map<std::string, AtlasDef> atlases, std::string_view base,
                                                    const Filters& filters, engine::asset::AssetServer& server);
std::vector<FontEntry> build_font_table(FontFile fonts, std::string_view base, const Filters& filters,
                                        engine::asset::AssetServer& server);
// One handle per png name that a node's texture names.
std::unordered_map<std::string, ImageHandle> build_texture_table(const std::vector<NodeDef>& nodes,
                                                                 std::string_view base, const Filters& filters,
                                                                 engine::asset::AssetServer& server);
// Every node named exactly "InputBlocker" starts inactive.
std::unordered_map<uint64_t, bool> initial_active_overrides(const std::vector<NodeDef>& nodes);

// The asset path of an exported loose texture: ui/<group>/textures/<name>_<hex digits>.png when
// the folder holds such a file (the first by name), else ui/<group>/textures/<name>.png whether
// it exists or not.
std::string resolve_texture_path(const std::filesystem::path& data_dir, std::string_view group, std::string_view name);

// The first file name in `folder`, by byte order, of the form <name>_<hex digits>.png; none when
// there is none or the folder cannot be listed. Names that are not valid UTF-8 are skipped.
std::optional<std::string> find_texture_file(const std::filesystem::path& folder, std::string_view name);

}  // namespace brickfire::ngui
