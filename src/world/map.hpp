#pragma once
// The map description: the records of maps/<map>/info.json (sky, fog and ambient settings, lights,
// lightmap exposure, markers), the resources `MapInfo` and `MapMarkers` that a game scene fills
// from it, and the process-wide map gravity read from maps/scenes.json.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/system.hpp"
#include "engine/base/result.hpp"
#include "src/world/json_geometry.hpp"

namespace brickfire::map {

// The map's cubemap sky.
struct SkyboxDef {
    std::string png;     // sky image file name, relative to the map folder
    glm::vec3 tint{};    // sRGB red, green, blue
    float rotation = 0;  // turn about the vertical axis, degrees
};

// Fog and ambient light; codes are those of the exporting engine. Absent settings are none.
struct RenderSettings {
    std::optional<int32_t> ambient_mode;
    std::optional<glm::vec3> ambient_sky;
    std::optional<float> ambient_intensity;
    bool fog = false;
    std::optional<glm::vec3> fog_color;
    std::optional<uint32_t> fog_mode;
    std::optional<float> fog_start;
    std::optional<float> fog_end;
    std::optional<float> fog_density;
};

// One real-time light of the map.
struct LightDef {
    std::string name;
    uint32_t type = 0;  // light kind code
    glm::vec3 color{};
    float intensity = 0;
    glm::vec3 direction{};            // where the light points, world space
    glm::vec3 position{};             // world position, metres
    float range = 0;                  // reach of point and spot lights, metres
    std::optional<float> spot_angle;  // full cone angle, degrees
    uint32_t baked = 0;               // bake mode code
};

// A named point of the map (spawn points, creation zones).
struct Marker {
    std::string name;
    glm::vec3 position{};  // world position, metres
};

// The whole of info.json, also the resource. The resource starts with `lightmap_scale` 0; a file
// without the key gives 1.0.
struct MapInfo {
    std::optional<SkyboxDef> skybox;
    RenderSettings render;
    std::vector<LightDef> lights;
    float lightmap_scale = 0;
    std::vector<Marker> markers;
};

// The markers of the current map, in file order.
struct MapMarkers {
    std::vector<Marker> markers;
};

void describe(json::Fields<SkyboxDef>& f);
void describe(json::Fields<RenderSettings>& f);
void describe(json::Fields<LightDef>& f);
void describe(json::Fields<Marker>& f);
void describe(json::Fields<MapInfo>& f);

// Reads one info.json text; the error carries line and column.
engine::Result<MapInfo> read_map_info(std::string_view text);

// The gravity magnitude of `map` from <data_dir>/maps/scenes.json, read afresh on every call: the
// entry under the lower-cased map name, at least 0.1; 9.81 when there is none, it is not a finite
// number, or the table cannot be read. Never logs.
float read_map_gravity(const std::filesystem::path& data_dir, std::string_view map);

// The current game map's gravity magnitude in m/s^2: 9.81 until a game scene sets another.
float map_gravity();

// `file` in the folder of `map` under the data folder, as text for log lines.
std::string map_file_text(const std::filesystem::path& data_dir, std::string_view map, std::string_view file);

// Reads `file` of the map's folder as text. The map name must be a single folder name: any other
// is refused rather than let it lead outside the maps folder.
engine::Result<std::string> read_map_file(const std::filesystem::path& data_dir, std::string_view map,
                                          std::string_view file);

// What a game scene's start makes of its map description.
struct MapLoad {
    MapInfo info;
    MapMarkers markers;
};

// Sets the map gravity and reads the map's info.json, logging a failure. A map without a readable
// description gets the initial (empty) values, so nothing of an earlier map carries over.
MapLoad load_map_info_from(const std::filesystem::path& data_dir, std::string_view map);

// Game scene PreStartup: `load_map_info_from` for `DataDir` and `CurrentMap`; inserts `MapMarkers`,
// then `MapInfo`.
void load_map_info(engine::app::Sys& sys);

}  // namespace brickfire::map
