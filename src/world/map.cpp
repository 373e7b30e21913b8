/*
 * Turns the JSON files that describe a map into resources and one process-wide gravity value. The
 * `describe` overloads tell the JSON reader which fields each record has, and read_map_info uses
 * them to decode a whole description. At scene start load_map_info runs load_map_info_from, which
 * first stores the gravity from the shared scenes.json and then reads the map's own info.json. A
 * failure on either path ends in default values instead of stopping the scene, so the resources
 * are inserted in every case.
 */
#include "src/world/map.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "src/core/app_resources.hpp"
#include "src/world/text.hpp"

namespace brickfire::map {

namespace {

constexpr float default_gravity = 9.81f;  // m/s^2
// Floor for a gravity given in the table: an entry of 0 or 0.05 becomes 0.1, so the result is
// always above zero.
constexpr float least_gravity = 0.1f;     // m/s^2

// Written by the scene build, read by movement code in later frames.
std::atomic<float> current_gravity{default_gravity};

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::map"); }

// The last member named `key`, as a table lookup sees a repeated key.
const json::Value* member(const json::Value& object, std::string_view key) {
    // The scan runs to the end without a break, so with {"a": 1, "a": 2} the value 2 wins.
    const json::Value* found = nullptr;
    for (const json::Member& m : object.members) {
        if (m.key == key) {
            found = &m.value;
        }
    }
    return found;
}

// Tells whether a record's JSON supplies a field, for both forms a record may take: an array,
// where the position decides, or an object, where the key does. A null under the key still counts
// as given.
bool gives_field(const json::Value& value, std::string_view key, size_t position) {
    if (value.kind == json::Kind::Array) {
        return value.elements.size() > position;
    }
    return member(value, key) != nullptr;
}

}  // namespace

void describe(json::Fields<SkyboxDef>& f) {
    f.name = "SkyboxDef";
    f.field("png", &SkyboxDef::png, json::required);
    f.field("tint", &SkyboxDef::tint, json::required);
    f.field("rotation", &SkyboxDef::rotation, json::defaulted);
}

// Apart from `fog`, the settings are optional, so the reader of the record can tell an absent
// setting from an explicit 0.
void describe(json::Fields<RenderSettings>& f) {
    f.name = "RenderSettings";
    f.field("ambient_mode", &RenderSettings::ambient_mode, json::optional);
    f.field("ambient_sky", &RenderSettings::ambient_sky, json::optional);
    f.field("ambient_intensity", &RenderSettings::ambient_intensity, json::optional);
    f.field("fog", &RenderSettings::fog, json::defaulted);
    f.field("fog_color", &RenderSettings::fog_color, json::optional);
    f.field("fog_mode", &RenderSettings::fog_mode, json::optional);
    f.field("fog_start", &RenderSettings::fog_start, json::optional);
    f.field("fog_end", &RenderSettings::fog_end, json::optional);
    f.field("fog_density", &RenderSettings::fog_density, json::optional);
}

void describe(json::Fields<LightDef>& f) {
    f.name = "LightDef";
    f.field("name", &LightDef::name, json::required);
    f.field("type", &LightDef::type, json::required);
    f.field("color", &LightDef::color, json::required);
    f.field("intensity", &LightDef::intensity, json::required);
    f.field("direction", &LightDef::direction, json::required);
    f.field("position", &LightDef::position, json::defaulted);
    f.field("range", &LightDef::range, json::defaulted);
    f.field("spot_angle", &LightDef::spot_angle, json::optional);
    f.field("baked", &LightDef::baked, json::defaulted);
}

void describe(json::Fields<Marker>& f) {
    f.name = "Marker";
    f.field("name", &Marker::name, json::required);
    f.field("position", &Marker::position, json::required);
}

// The order of these calls matters to read_map_info, which relies on `lightmap_scale` being the
// fourth field, position 3, when the record is written as an array. Adding or moving a field
// before it means changing that constant too.
void describe(json::Fields<MapInfo>& f) {
    f.name = "MapInfo";
    f.field("skybox", &MapInfo::skybox, json::optional);
    f.field("render", &MapInfo::render, json::defaulted);
    f.field("lights", &MapInfo::lights, json::defaulted);
    f.field("lightmap_scale", &MapInfo::lightmap_scale, json::defaulted);
    f.field("markers", &MapInfo::markers, json::defaulted);
}

// Failures arrive in two ways, a false return from the parser and an exception from the decoder.
// Both are turned into an error result, so a caller need not catch DecodeFailure.
engine::Result<MapInfo> read_map_info(std::string_view text) {
    json::Value value;
    json::Error error;
    if (!json::parse_detailed(text, value, error)) {
        return engine::Error{error.describe()};
    }
    try {
        MapInfo info = json::read_record<MapInfo>(value);
        // The resource's initial value has 0, a file without the key means 1.0.
        constexpr size_t lightmap_scale_position = 3;
        // An array of three elements ends before position 3 and gets 1.0, one of four supplies its
        // own value. An explicit 0 in the file is kept, which is why presence is tested and not
        // the decoded number.
        if (!gives_field(value, "lightmap_scale", lightmap_scale_position)) {
            info.lightmap_scale = 1.0f;
        }
        return info;
    } catch (const json::DecodeFailure& failure) {
        return engine::Error{failure.error.describe()};
    }
}

float read_map_gravity(const std::filesystem::path& data_dir, std::string_view map) {
    const engine::Result<std::string> text = read_text_file(data_dir / "maps" / "scenes.json");
    json::Value table;
    json::Error error;
    // The checks depend on their order: the text may be used only once the read is known to have
    // succeeded, and `table` only after parsing.
    if (!text || !json::parse_detailed(*text, table, error) || table.kind != json::Kind::Object) {
        return default_gravity;
    }
    const json::Value* entry = member(table, lower_case(map));
    if (entry == nullptr || entry->kind != json::Kind::Object) {
        return default_gravity;
    }
    const json::Value* gravity = member(*entry, "gravity");
    if (gravity == nullptr || gravity->kind != json::Kind::Number) {
        return default_gravity;
    }
    // The sign is dropped, so -20 and 20 both mean a magnitude of 20.
    const double value = std::fabs(json::detail::decode_f64(*gravity));
    // Beyond this a 32-bit float rounds to infinity, which would make every fall infinite.
    constexpr double float_overflow = 0x1.ffffffp127;
    // Written as a negated "less than" so that NaN, for which every comparison is false, also
    // takes the default. A value such as 1e39 ends here too.
    if (!(value < float_overflow)) {
        return default_gravity;
    }
    return std::max(static_cast<float>(value), least_gravity);
}

// Relaxed order is enough because the number stands alone: no other data is handed over along with
// it.
float map_gravity() { return current_gravity.load(std::memory_order_relaxed); }

// Joins the parts without checking them, so the result is for messages only; read_map_file builds
// the path that is really opened.
std::string map_file_text(const std::filesystem::path& data_dir, std::string_view map, std::string_view file) {
    return (data_dir / "maps").string() + "/" + std::string(map) + "/" + std::string(file);
}

engine::Result<std::string> read_map_file(const std::filesystem::path& data_dir, std::string_view map,
                                          std::string_view file) {
    // Only `map` is checked here. `file` is appended as given, so callers should pass a fixed name
    // such as "info.json".
    const std::optional<std::filesystem::path> folder = engine::join_plain(data_dir / "maps", map);
    if (!folder) {
        return engine::Error{"the map name \"" + std::string(map) + "\" is not a single folder name"};
    }
    return read_text_file(*folder / file);
}

MapLoad load_map_info_from(const std::filesystem::path& data_dir, std::string_view map) {
    const float gravity = read_map_gravity(data_dir, map);
    // Stored before info.json is read, so a map whose description fails still has its own gravity,
    // and one without a table entry goes back to 9.81 instead of keeping the last map's value.
    current_gravity.store(gravity, std::memory_order_relaxed);
    // Only a noticeable difference is logged: 12 is, 9.812 is not.
    if (std::fabs(gravity - default_gravity) > 0.01f) {
        logger()->info("map gravity {:.2f} m/s^2", gravity);
    }
    const std::string path = map_file_text(data_dir, map, "info.json");
    const engine::Result<std::string> text = read_map_file(data_dir, map, "info.json");
    if (!text) {
        logger()->error("{}: {} (did you export the map?)", path, text.error());
        return {};
    }
    engine::Result<MapInfo> info = read_map_info(*text);
    if (!info) {
        logger()->error("{}: {}", path, info.error());
        return {};
    }
    MapLoad load;
    // The markers must be copied before the next line moves the whole record away. They end up in
    // both resources.
    load.markers.markers = info->markers;
    load.info = std::move(*info);
    return load;
}

// Inserts both resources even after a failed load, because the empty values are what displaces
// those of the previous map.
void load_map_info(engine::app::Sys& sys) {
    MapLoad load = load_map_info_from(sys.res<DataDir>().path, sys.res<CurrentMap>().name);
    sys.commands().insert_resource(std::move(load.markers));
    sys.commands().insert_resource(std::move(load.info));
}

}  // namespace brickfire::map
