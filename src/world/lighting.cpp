// Registration of the map lighting and its start-up half: the probe volume, the ambient light,
// the map's real-time lights and the camera's exposure and fog.

#include "src/world/lighting.hpp"

#include <fmt/format.h>

#include "engine/asset/assets.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "src/armory/preview_camera.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"

namespace brickfire::lighting {

namespace {

namespace render = engine::render;
using engine::math::GlobalTransform;
using engine::math::Transform;

auto logger() { return engine::log::get("brickfire::lighting"); }

// Layers of the map's lights and probes: the world and the first-person view model.
render::RenderLayers map_layers() { return render::RenderLayers::layer(0).with(1); }

// The probe volume of the current map, spawned; false when there is none.
bool spawn_probe_volume(engine::Sys& sys) {
    // Counts as a map without probes, so load_light_probes falls back to the ambient light of the
    // render settings.
    if (env::is_set("BKFR_NOPROBES")) {
        return false;
    }
    const std::filesystem::path data = sys.res<DataDir>().path;
    const std::string& map = sys.res<CurrentMap>().name;
    auto folder = engine::join_plain(data / "maps", map);
    if (!folder) {
        return false;
    }
    // A missing or malformed probes.json, like a missing probes.bin below, ends quietly: a map may
    // have no probes. Only files that contradict each other or hold unusable values get a warning,
    // from probe_volume.
    auto text = engine::read_file(*folder / "probes.json");
    std::optional<ProbeGrid> grid = text ? read_probe_grid(*text) : std::nullopt;
    if (!grid) {
        return false;
    }
    auto texels = engine::read_file(*folder / "probes.bin");
    if (!texels) {
        return false;
    }
    // The byte count is checked against the grid before the image is built, so the texture size
    // passed on below agrees with the bytes.
    auto volume = probe_volume(*grid, texels->size());
    if (!volume) {
        logger()->warn("{}", volume.error());
        return false;
    }
    std::vector<uint8_t> bytes(texels->begin(), texels->end());
    auto image =
        engine::asset::Image::from_bytes(volume->texture_size.x, volume->texture_size.y, volume->texture_size.z,
                                         engine::asset::ImageFormat::Rgba16F, false, std::move(bytes));
    auto* images = sys.world().resource_mut<engine::asset::Assets<engine::asset::Image>>();
    if (!image || images == nullptr) {
        return false;
    }
    image->usage.main_world = false;
    // The box is centred on the grid and scaled to its full edge lengths. The global transform is
    // made from the same value, so both agree from the moment of the spawn.
    Transform box;
    box.translation = volume->center;
    box.scale = volume->scale;
    sys.commands().spawn(engine::ecs::Name{"light probes"},
                         render::IrradianceVolume{images->add(std::move(*image)), 1.0f, false},
                         render::LightProbe{glm::vec3(0.0f)}, box, GlobalTransform::from(box), map_layers());
    logger()->info("light probes: {}x{}x{} irradiance volume, [{:.1f}, {:.1f}, {:.1f}] m", volume->counts.x,
                   volume->counts.y, volume->counts.z, volume->scale.x, volume->scale.y, volume->scale.z);
    return true;
}

// Takes the light by value so that its name and component can be moved out. The entity is spawned
// with its placement first; the light component follows as a second command on the same entity.
void spawn_map_light(engine::Sys& sys, PlannedLight planned) {
    Transform placed;
    placed.translation = planned.position;
    placed.rotation = planned.rotation;
    const engine::ecs::Entity entity = sys.commands().spawn(engine::ecs::Name{std::move(planned.name)}, placed,
                                                            GlobalTransform::from(placed), map_layers());
    // The variant holds exactly one of the three light types, and the generic lambda inserts
    // whichever it is as its own component type.
    std::visit([&](auto& light) { sys.commands().insert(entity, std::move(light)); }, planned.light);
}

// 3D cameras other than the armory preview's.
size_t scene_camera_count(engine::Sys& sys) {
    size_t count = 0;
    for ([[maybe_unused]] auto item :
         sys.query<engine::ecs::With<render::Camera>, engine::ecs::With<render::PerspectiveProjection>,
                   engine::ecs::Without<armory::PreviewCamera>>()) {
        ++count;
    }
    return count;
}

}  // namespace

// HasProbes is initialised here so that readers find it, as false, before load_light_probes has
// run. The material systems are chained because they build on each other: apply_additive_blend
// switches materials to Add before adjust_material_brightness looks for those still set to Blend.
void add_lighting_systems(engine::ecs::World& world) {
    world.init_resource<HasProbes>();
    using engine::app::chain;
    using engine::app::group;
    scene::add_scene_systems<scene::Startup>(
        world, group(BKFR_SYSTEM(load_light_probes), BKFR_SYSTEM(apply_map_fog).run_if([](engine::Sys& sys) {
                   // Fog needs one unambiguous scene camera, hence the order after the player
                   // camera's spawn and the condition on the count; the armory preview camera
                   // doesn't count.
                   return scene_camera_count(sys) == 1;
               })).after("spawn_player_camera"));
    scene::add_scene_systems<scene::Update>(world, group(BKFR_SYSTEM(setup_skybox), BKFR_SYSTEM(hide_skybox_meshes)));
    scene::add_scene_systems<scene::Update>(
        world, chain(BKFR_SYSTEM(apply_lightmaps), BKFR_SYSTEM(apply_lightmap_scale), BKFR_SYSTEM(apply_additive_blend),
                     BKFR_SYSTEM(setup_sky_materials), BKFR_SYSTEM(scroll_sky_materials),
                     BKFR_SYSTEM(adjust_material_brightness)));
}

void load_light_probes(engine::Sys& sys) {
    const map::MapInfo& info = sys.res<map::MapInfo>();
    // The probes come first because the ambient brightness depends on the outcome: zero with
    // probes, the map's own value without. The local flag is used below since the HasProbes
    // resource is only queued as a command.
    const bool loaded = spawn_probe_volume(sys);
    sys.commands().insert_resource(HasProbes{loaded});
    render::AmbientLight ambient;
    // The fallback is an sRGB grey of 0.4, about 0.133 in linear light.
    ambient.color = srgb_to_linear(info.render.ambient_sky.value_or(glm::vec3(0.4f)));
    ambient.brightness = ambient_brightness(info.render, loaded);
    ambient.affects_lightmapped_meshes = false;
    sys.commands().insert_resource(ambient);
    // Leaves out the whole list of map lights, point and spot lights included; probes and ambient
    // light are already queued by then.
    if (env::is_set("BKFR_NOSUN")) {
        return;
    }
    for (PlannedLight& planned : plan_map_lights(info.lights)) {
        spawn_map_light(sys, std::move(planned));
    }
}

void apply_map_fog(engine::Sys& sys) {
    const map::MapInfo& info = sys.res<map::MapInfo>();
    auto cameras = sys.query<engine::ecs::With<render::Camera>, engine::ecs::With<render::PerspectiveProjection>,
                             engine::ecs::Without<armory::PreviewCamera>>();
    auto camera = cameras.single();
    if (!camera) {
        return;
    }
    const engine::ecs::Entity entity = std::get<0>(*camera);
    // Exposure and tonemapping are set before the fog check, so a map without fog gets them too.
    // With the exposure factor at 1, light values reach the screen unscaled.
    sys.commands().insert(entity, render::Exposure{neutral_ev100});
    sys.commands().insert(entity, render::Tonemapping::None);
    std::optional<render::DistanceFog> fog = map_fog(info.render);
    if (!fog) {
        return;
    }
    sys.commands().insert(entity, *fog);
    // The background takes the fog's colour, so that distant geometry fades into it instead of
    // standing out against another clear colour.
    sys.commands().insert_resource(render::ClearColor{fog->color});
}

}  // namespace brickfire::lighting
