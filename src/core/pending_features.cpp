#include "src/core/pending_features.hpp"

#include <algorithm>

#include <glm/trigonometric.hpp>

#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"
#include "src/ui/ngui.hpp"
#include "src/world/camera_markers.hpp"
#include "src/world/map.hpp"

namespace brickfire::pending {

namespace {

constexpr float eye_height = 0.7f;  // metres above the player's position

// Scene Startup: the player's camera at the first "PlayerSpawnPoint" marker (the origin without
// one), facing -Z, with the player's field of view.
void spawn_player_camera(engine::Sys& sys) {
    glm::vec3 position{0.0f};
    if (const auto* markers = sys.resource<map::MapMarkers>()) {
        const auto spawn = std::find_if(markers->markers.begin(), markers->markers.end(),
                                        [](const map::Marker& m) { return m.name == "PlayerSpawnPoint"; });
        if (spawn != markers->markers.end()) {
            position = spawn->position;
        }
    }
    const float fov_degrees = std::clamp(sys.res<settings::Settings>().fov, 1.0f, 179.0f);
    const auto placed = engine::math::Transform::from_translation(position + glm::vec3(0.0f, eye_height, 0.0f));
    sys.commands().spawn(combat::PlayerCamera{}, engine::render::Camera{},
                         engine::render::PerspectiveProjection{.fov_y = glm::radians(fov_degrees)}, placed,
                         engine::math::GlobalTransform::from(placed));
}

}  // namespace

void player_and_combat(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Startup>(world, BKFR_SYSTEM(spawn_player_camera));
}

void projectiles(engine::ecs::World& world) { ngui::ngui_systems(world); }

void bots(engine::ecs::World&) {}
void lobby_screens(engine::ecs::World&) {}
void armory(engine::ecs::World&) {}

void match_flow(engine::ecs::World& world) {
    world.init_resource<Paused>();
    world.init_resource<MatchOver>();
}

}  // namespace brickfire::pending
