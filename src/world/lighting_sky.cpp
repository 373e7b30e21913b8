// The map's sky: the cubemap skybox on the player camera, sky materials made unlit and scrolled,
// and the meshes of the exporter's skybox shader hidden.

#include <unordered_set>

#include <fmt/format.h>

#include "engine/app/time.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/math/visibility.hpp"
#include "engine/scene/components.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/app_resources.hpp"
#include "src/world/lighting.hpp"

namespace brickfire::lighting {

namespace {

using engine::asset::Image;
using engine::asset::StandardMaterial;
namespace render = engine::render;

auto logger() { return engine::log::get("brickfire::lighting"); }

// Kept between runs of setup_skybox, which can need several runs before the image and the camera
// are both there.
struct SkyboxState {
    // Set once the outcome is final, whether the sky was placed, refused or not asked for; later
    // runs then return at once.
    bool done = false;
    // None until the load is requested. Holding it here makes the request happen once and lets
    // later runs look up the same image.
    engine::asset::Handle<Image> image;
};

struct SkyMaterialState {
    // Ids of the sky materials already taken up, so that one shared by several meshes is changed
    // once.
    std::unordered_set<engine::asset::AssetId> handled;
    // The scrolling materials gathered so far, kept here because each publication replaces the
    // whole resource.
    std::vector<SkyMaterials::Entry> found;
};

// Why an image cannot be a skybox; none when it can.
std::optional<std::string> skybox_problem(const Image& image) {
    if (image.depth != 1) {
        return "the image is not two-dimensional";
    }
    // A result without a value carries the reason as text, which is passed on for the log line.
    auto faces = render::cube_face_size(image.width, image.height);
    return faces ? std::nullopt : std::optional<std::string>(faces.error());
}

}  // namespace

// Works as a small state machine that is run repeatedly: request the image, wait for it, wait for
// the camera, then insert the skybox. A return that leaves `done` false means "try again on the
// next run"; a return after setting it ends the work.
void setup_skybox(engine::Sys& sys) {
    SkyboxState& state = sys.local<SkyboxState>();
    if (state.done) {
        return;
    }
    const map::MapInfo& info = sys.res<map::MapInfo>();
    if (!info.skybox) {
        state.done = true;
        return;
    }
    const map::SkyboxDef& sky = *info.skybox;
    if (state.image.is_none()) {
        const std::string& map = sys.res<CurrentMap>().name;
        // Both names become parts of the asset path below, so each must be a single plain
        // component; a name that leads to another folder is refused before any load.
        if (!engine::is_plain_component(map) || !engine::is_plain_component(sky.png)) {
            logger()->warn("skybox {}: not a plain file name in the map folder; no skybox", sky.png);
            state.done = true;
            return;
        }
        state.image = sys.res_mut<engine::asset::AssetServer>().load<Image>(fmt::format("maps/{}/{}", map, sky.png));
    }
    const Image* image = sys.res<engine::asset::Assets<Image>>().get(state.image);
    // The image is not in the asset table yet; `done` stays false so that the next run looks
    // again.
    if (image == nullptr) {
        return;
    }
    auto cameras = sys.query<engine::ecs::With<combat::PlayerCamera>>();
    auto camera = cameras.single();
    if (!camera) {
        return;
    }
    // Set before the image is checked, so an unsuitable image is reported once and not on every
    // run.
    state.done = true;
    if (auto problem = skybox_problem(*image)) {
        logger()->warn("skybox {}: {}", sky.png, *problem);
        return;
    }
    const float brightness = sky_brightness(sky.tint);
    sys.commands().insert(std::get<0>(*camera), render::Skybox{state.image, brightness, sky_rotation(sky.rotation)});
    logger()->info("cubemap sky {} x{:.2f}", sky.png, brightness);
}

// Looks only at entities whose material extras changed, so the cost after a scene has settled is
// small. The mesh entity stays and is merely hidden.
void hide_skybox_meshes(engine::Sys& sys) {
    for (auto [entity, extras] :
         sys.query<engine::scene::GltfMaterialExtras, engine::ecs::Changed<engine::scene::GltfMaterialExtras>>()) {
        if (names_skybox_shader(extras.value)) {
            sys.commands().insert(entity, engine::math::Visibility::Hidden);
        }
    }
}

// Turns each material with sky extras into an unlit, two-sided one and collects those that scroll.
// The list is published as the SkyMaterials resource, from which scroll_sky_materials works.
void setup_sky_materials(engine::Sys& sys) {
    SkyMaterialState& state = sys.local<SkyMaterialState>();
    auto* materials = sys.world().resource_mut<engine::asset::Assets<StandardMaterial>>();
    bool appended = false;
    for (auto [entity, extras, material] : sys.query<engine::scene::GltfMaterialExtras, engine::scene::MeshMaterial3d,
                                                     engine::ecs::Changed<engine::scene::GltfMaterialExtras>>()) {
        std::optional<SkyExtras> parsed = read_sky_extras(extras.value);
        // The order matters: the extras are tested first, so ids of ordinary materials never enter
        // `handled`. The insert's second value is false for a known id, which keeps the base
        // colour below from being multiplied again for every mesh sharing the material.
        if (!parsed || !state.handled.insert(material.material.id()).second) {
            continue;
        }
        StandardMaterial* target = materials ? materials->get_mut(material.material) : nullptr;
        if (target == nullptr) {
            continue;
        }
        const SkyDef& sky = parsed->sky;
        target->unlit = true;
        target->fog_enabled = sky.fog;
        // Both settings go together: without culling the faces are drawn from inside as well,
        // where the viewer of a sky dome stands.
        target->cull_back_faces = false;
        target->double_sided = true;
        target->base_color = sky_base_color(target->base_color, sky.mult);
        const glm::vec2 scroll{sky.scroll[0], sky.scroll[1]};
        logger()->debug("sky material: x{} fog={} scroll=[{}, {}]", sky.mult, sky.fog, scroll.x, scroll.y);
        // A NaN speed compares unequal to 0 and so counts as scrolling.
        if (!(scroll.x == 0.0f && scroll.y == 0.0f)) {
            state.found.push_back({material.material, scroll});
            appended = true;
        }
    }
    // Publishes the full list, not just the new entries, because inserting replaces the earlier
    // resource. Runs that found nothing new leave it alone.
    if (appended) {
        sys.commands().insert_resource(SkyMaterials{state.found});
    }
}

void scroll_sky_materials(engine::Sys& sys) {
    const SkyMaterials* sky = sys.resource<SkyMaterials>();
    // The resource is absent until a scrolling material has been found, so a map without one ends
    // here.
    if (sky == nullptr || sky->entries.empty()) {
        return;
    }
    const float t = sys.res<engine::app::VirtualTime>().elapsed_wrapped_secs();
    auto& materials = sys.res_mut<engine::asset::Assets<StandardMaterial>>();
    for (const SkyMaterials::Entry& entry : sky->entries) {
        if (StandardMaterial* material = materials.get_mut(entry.material)) {
            // The offset is computed from the clock rather than added up frame by frame, so it
            // does not depend on the frame rate and gathers no rounding error.
            const glm::vec2 offset = scroll_translation(t, entry.scroll);
            // Column 2 of the 3x3 matrix holds the translation. Only that column is written, so
            // the scale and rotation in the other two survive.
            material->uv_transform[2] = glm::vec3(offset, 1.0f);
        }
    }
}

}  // namespace brickfire::lighting
