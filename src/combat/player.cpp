// The player's body as a game scene places it, the death zones and the position trace.

#include "src/combat/player.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/interpolation.hpp"
#include "src/combat/camera.hpp"
#include "src/core/decimal.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/text.hpp"

namespace brickfire::combat {
namespace {

using engine::ecs::Entity;
using engine::math::Transform;

constexpr float body_radius = 0.4f;
// Half of the straight part: with a 0.4 m cap at each end the capsule is 2 × (0.5 + 0.4) = 1.8 m
// high.
constexpr float body_half_segment = 0.49999997f;  // the segment is the largest float below 1
// Sets the feet on the marker: the capsule's centre is 0.1 m below the root and its lower half is
// 0.9 m, so its lowest point is 1.0 m below the root. This value has to change along with the
// body's sizes and body_offset_y.
constexpr float spawn_lift = 1.0f;                // m above a marker
constexpr glm::vec3 fallback_spawn{0.0f, 5.0f, 0.0f};
constexpr float world_floor_y = -200.0f;  // below this the player has fallen out of the map
constexpr double trace_interval = 0.5;    // s of game time between trace lines

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::combat::player"); }

// Returns a view into `text`, so the caller's characters must outlive it. A blank-only text ends
// early as an empty view, since there is no first character to start from.
std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Matches parts of the name in any letter case. The exclusions win: "EnemySpawn" contains "spawn"
// but is rejected for "enemy", so the player does not start at a marker meant for something else.
bool is_player_spawn(const std::string& name) {
    const std::string lower = map::lower_case(name);
    const auto has = [&](std::string_view part) { return lower.find(part) != std::string::npos; };
    constexpr std::array<std::string_view, 5> excluded = {"enemy", "bonus", "tnt", "bomb", "flag"};
    return (has("player") || has("spawn")) && std::none_of(excluded.begin(), excluded.end(), has);
}

// The zone nearest the zones' centroid, the earliest on a tie.
glm::vec3 central_zone(const std::vector<glm::vec3>& zones) {
    // Needs at least one zone, because it divides by the count and reads the first element;
    // spawn_position checks this before calling. With zones at x = 0, 2 and 10 the centroid is 4,
    // the distances are 4, 2 and 6, and the zone at 2 is chosen.
    glm::vec3 centroid(0.0f);
    for (const glm::vec3& zone : zones) centroid += zone;
    centroid /= static_cast<float>(zones.size());
    glm::vec3 best = zones.front();
    float best_distance = std::numeric_limits<float>::infinity();
    for (const glm::vec3& zone : zones) {
        const float distance = glm::distance(zone, centroid);
        if (distance < best_distance) {
            best = zone;
            best_distance = distance;
        }
    }
    return best;
}

// BKFR_SPAWN as a position, when it holds exactly three finite numbers.
std::optional<glm::vec3> spawn_override() {
    // A malformed value is dropped without a message, and spawn_player then keeps the position it
    // took from the map.
    const std::optional<std::string> text = env::get("BKFR_SPAWN");
    if (!text) return std::nullopt;
    const auto numbers = parse_float_list(*text);
    if (!numbers || numbers->size() != 3) return std::nullopt;
    return glm::vec3((*numbers)[0], (*numbers)[1], (*numbers)[2]);
}

// True when a collider child of `root` touches an entity named like a death zone (the collider
// itself or the object it belongs to).
bool in_dead_zone(const engine::ecs::World& world, Entity root) {
    // Reads contacts from the root's children, because the capsule that add_player_body creates is
    // a child. A root without children counts as outside every zone.
    const auto* children = world.get<engine::ecs::Children>(root);
    if (children == nullptr) return false;
    const auto dead_named = [&](Entity entity) {
        const auto* name = world.get<engine::ecs::Name>(entity);
        return name != nullptr && map::lower_case(name->value).find("dead") != std::string::npos;
    };
    for (Entity child : children->entities) {
        const auto* touching = world.get<engine::physics::CollidingEntities>(child);
        if (touching == nullptr) continue;
        for (Entity other : touching->entities) {
            const auto* parent = world.get<engine::ecs::ChildOf>(other);
            // Looks one level up only: a collider whose grandparent carries the name does not
            // count.
            if (dead_named(other) || (parent != nullptr && dead_named(parent->parent))) return true;
        }
    }
    return false;
}

}  // namespace

// Fails as a whole instead of skipping bad pieces: "1, 2,3" gives three numbers, while "1,,3" and
// "1,2," give none because of their empty piece.
std::optional<std::vector<float>> parse_float_list(std::string_view text) {
    std::vector<float> numbers;
    while (true) {
        const size_t comma = text.find(',');
        const auto number = parse_float(trim(text.substr(0, comma)));
        if (!number || !std::isfinite(*number)) return std::nullopt;
        numbers.push_back(*number);
        // Has to come before the prefix is removed: on the last piece `comma` is npos, and npos +
        // 1 wraps to 0, so the loop would read the same piece forever.
        if (comma == std::string_view::npos) return numbers;
        text.remove_prefix(comma + 1);
    }
}

std::vector<glm::vec3> bonus_zone_positions(const std::vector<map::Marker>& markers) {
    std::vector<glm::vec3> zones;
    for (const map::Marker& marker : markers) {
        // Unlike the player spawn test, this one depends on letter case and on the name's
        // beginning.
        if (marker.name.starts_with("BonusCreationZone")) zones.push_back(marker.position);
    }
    return zones;
}

glm::vec3 spawn_position(const std::vector<map::Marker>& markers) {
    const auto spawn =
        std::find_if(markers.begin(), markers.end(), [](const map::Marker& m) { return is_player_spawn(m.name); });
    // Marker order decides between several player spawns. The lift applies to markers and zones,
    // while the fixed fallback position is used as it stands.
    if (spawn != markers.end()) return spawn->position + glm::vec3(0.0f, spawn_lift, 0.0f);
    const std::vector<glm::vec3> zones = bonus_zone_positions(markers);
    if (zones.empty()) return fallback_spawn;
    return central_zone(zones) + glm::vec3(0.0f, spawn_lift, 0.0f);
}

// walk_player sweeps the shape of the root's first child with a collider, so this capsule should
// stay ahead of any other collider child. CollidingEntities must be on the child too, because
// in_dead_zone looks for contacts there and not on the root.
void add_player_body(engine::ecs::Commands& commands, Entity root) {
    const Transform local = Transform::from_translation(glm::vec3(0.0f, body_offset_y, 0.0f));
    const Entity body = commands.spawn(
        engine::physics::Collider{engine::physics::Capsule{body_radius, body_half_segment}}, local,
        engine::math::GlobalTransform{}, engine::physics::CollisionLayers{player_layer, engine::physics::all_layers},
        engine::physics::CollidingEntities{});
    commands.add_child(root, body);
}

// Does nothing when the entity lacks Player or Transform.
void put_player_at(engine::ecs::World& world, Entity root, glm::vec3 position) {
    auto* player = world.get_mut<Player>(root);
    const auto* transform = world.get<Transform>(root);
    if (player == nullptr || transform == nullptr) return;
    player->velocity = glm::vec3(0.0f);
    // Copies the current transform so that rotation and scale survive the move, then goes through
    // teleport, because the root carries TransformInterpolation and a plain write would be blended
    // from the old place.
    Transform placed = *transform;
    placed.translation = position;
    engine::physics::teleport(world, root, placed);
}

// Works without map markers as well, using the fallback. The final position, forced or not, is
// also stored as `spawn_point`, so later respawns return to the same place.
void spawn_player(engine::Sys& sys) {
    const auto* markers = sys.resource<map::MapMarkers>();
    glm::vec3 position = markers ? spawn_position(markers->markers) : fallback_spawn;
    if (const auto forced = spawn_override()) position = *forced;
    logger()->info("player spawn at [{}, {}, {}]", position.x, position.y, position.z);
    const Transform placed = Transform::from_translation(position);
    // The body is kinematic because walk_player computes its motion and writes the transform
    // itself. The global transform is filled in here so that it is already right before any
    // propagation runs.
    const Entity root =
        sys.commands().spawn(engine::ecs::Name{"player"}, Player{.spawn_point = position}, placed,
                             engine::math::GlobalTransform::from(placed), engine::physics::RigidBody::Kinematic,
                             engine::physics::TransformInterpolation{}, engine::physics::CollidingEntities{});
    add_player_body(sys.commands(), root);
}

// Works in two stages over separate runs: the first only sets health to 0 and leaves the body
// where it is; a later run that still finds the dead player in a deadly place moves it to the
// spawn point. Without PlayerVitals the body is moved at once. Spawn protection is not consulted.
void apply_kill_zones(engine::Sys& sys) {
    const auto found = sys.query<Player, Transform>().single();
    if (!found) return;
    const auto& [root, player, transform] = *found;
    auto& world = sys.world();
    if (!in_dead_zone(world, root)) {
        // The flag is copied before it is cleared, since the decision below still needs it.
        // walk_player sets it in fixed steps, so it has to last until this system runs and then be
        // used up here.
        const bool deadly = player.deadly_contact;
        if (deadly) world.get_mut<Player>(root)->deadly_contact = false;
        if (!deadly && !(transform.translation.y < world_floor_y)) return;
    }
    auto* vitals = sys.resource_mut<PlayerVitals>();
    if (vitals != nullptr && vitals->health > 0.0f) {
        vitals->health = 0.0f;
        return;
    }
    put_player_at(world, root, player.spawn_point);
}

void trace_player(engine::Sys& sys) {
    if (!env::is_set("BKFR_TRACE")) return;
    const auto found = sys.query<Player, Transform>().single();
    if (!found) return;
    const double now = sys.res<engine::app::VirtualTime>().elapsed;
    // Kept between runs of this system. It is set to the current time rather than advanced by 0.5,
    // so lines are at least 0.5 s apart and a long frame does not cause a burst of them.
    double& last = sys.local<double>();
    if (now - last < trace_interval) return;
    last = now;
    const auto& [root, player, transform] = *found;
    const glm::vec3 p = transform.translation;
    const glm::vec3 v = player.velocity;
    logger()->info("player pos=[{:.2f}, {:.2f}, {:.2f}] vel=[{:.2f}, {:.2f}, {:.2f}] grounded={}", p.x, p.y, p.z, v.x,
                   v.y, v.z, player.grounded);
}

engine::app::SystemConfigs player_spawn_systems() {
    // The group by itself sets no order, so both constraints are needed; spawn_player_camera is
    // named here although this group does not add it.
    return engine::app::group(BKFR_SYSTEM(spawn_player),
                              BKFR_SYSTEM(apply_view_override).after(&spawn_player).after(&spawn_player_camera));
}

engine::app::SystemConfigs player_upkeep_systems() {
    return engine::app::group(BKFR_SYSTEM(apply_kill_zones), BKFR_SYSTEM(trace_player));
}

void add_player_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Startup>(world, player_spawn_systems());
    // The chain matters: walk_player consumes the jump request in each step it simulates, so
    // setting the flag first lets a press act in the same step instead of the next one.
    scene::add_scene_systems<scene::FixedUpdate>(
        world, engine::app::chain(BKFR_SYSTEM(flag_bound_action), BKFR_SYSTEM(walk_player)));
    scene::add_scene_systems<scene::Update>(world, player_upkeep_systems());
}

}  // namespace brickfire::combat
