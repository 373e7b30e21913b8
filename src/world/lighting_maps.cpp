// Baked light and material fixes: lightmaps on the meshes the node extras name, the map's
// lightmap exposure on every new material, additive blending from material extras, and the
// alpha of blended materials adjusted for blending in linear light.

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/scene/components.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"
#include "src/core/json_value.hpp"
#include "src/world/lighting.hpp"

namespace brickfire::lighting {

namespace {

using engine::asset::AlphaMode;
using engine::asset::AssetId;
using engine::asset::Assets;
using engine::asset::Image;
using engine::asset::StandardMaterial;
using engine::ecs::Entity;
namespace render = engine::render;
namespace scene_c = engine::scene;

auto logger() { return engine::log::get("brickfire::lighting"); }

// Lightmaps stay marked changed this many runs after insertion, so that every consumer sees them.
constexpr int refresh_runs = 60;

// Kept between runs of apply_lightmaps. An entry starts in `pending` while its image loads, then
// moves to `refresh` once its component is queued for insertion.
struct LightmapState {
    struct Pending {
        Entity entity;
        render::Lightmap lightmap;
    };
    std::vector<Pending> pending;
    std::vector<std::pair<Entity, int>> refresh;
    // Keyed by the id of the original unlit material, so all meshes that shared it go on sharing
    // one lit copy.
    std::unordered_map<AssetId, engine::asset::Handle<StandardMaterial>> lit_copies;
};

// Materials already dealt with. The alpha factor multiplies the stored value, so applying it again
// on a later run would change the material a second time.
struct BrightnessState {
    std::unordered_set<AssetId> handled;
};

// Counts each entry down by one per run and drops it at zero; an entry starting at 60 is marked in
// up to 60 runs. The count goes down even when the entity is gone, so dead entries leave the list
// as well.
void refresh_lightmaps(engine::ecs::World& world, LightmapState& state) {
    for (auto it = state.refresh.begin(); it != state.refresh.end();) {
        if (world.alive(it->first) && world.has<render::Lightmap>(it->first)) {
            world.mark_changed<render::Lightmap>(it->first);
        }
        // erase returns the iterator after the removed entry, so the loop advances exactly one
        // entry on both branches.
        it = --it->second == 0 ? state.refresh.erase(it) : it + 1;
    }
}

// Queues the lightmap of every node whose extras name one, for the node and its direct mesh children.
void queue_lightmaps(engine::Sys& sys, LightmapState& state) {
    engine::ecs::World& world = sys.world();
    const std::string& map = sys.res<CurrentMap>().name;
    for (auto [node, extras] : sys.query<scene_c::GltfExtras, engine::ecs::Changed<scene_c::GltfExtras>>()) {
        // Extras without the two lightmap fields are ordinary for other nodes and are passed over
        // without a message.
        std::optional<LightmapExtras> parsed = read_lightmap_extras(extras.value);
        if (!parsed) {
            continue;
        }
        // Both names become parts of the asset path, so each must be a single plain component
        // before anything is loaded.
        if (!engine::is_plain_component(map) || !engine::is_plain_component(parsed->lightmap)) {
            logger()->warn("lightmap {}: not a plain file name in the map folder; not loaded", parsed->lightmap);
            continue;
        }
        // The handle is available before the image is, which is why the entries go to `pending`
        // rather than straight onto the meshes.
        auto image =
            sys.res_mut<engine::asset::AssetServer>().load<Image>(fmt::format("maps/{}/{}", map, parsed->lightmap));
        const render::Lightmap lightmap = lightmap_of(*parsed, std::move(image));
        if (world.has<scene_c::Mesh3d>(node)) {
            state.pending.push_back({node, lightmap});
        }
        // Only direct children are looked at; a mesh deeper below the node gets no lightmap from
        // these extras. Node and children each receive their own copy of the record with the same
        // image handle.
        if (const auto* children = world.get<engine::ecs::Children>(node)) {
            for (Entity child : children->entities) {
                if (world.has<scene_c::Mesh3d>(child)) {
                    state.pending.push_back({child, lightmap});
                }
            }
        }
    }
}

// Gives `entity` one shared lit copy of its unlit, non-blended material.
void use_lit_copy(engine::Sys& sys, Entity entity, LightmapState& state) {
    const auto* drawn = sys.world().get<scene_c::MeshMaterial3d>(entity);
    auto* materials = sys.world().resource_mut<Assets<StandardMaterial>>();
    const StandardMaterial* material = drawn && materials ? materials->get(drawn->material) : nullptr;
    // An unlit material would ignore the lightmap, so it needs a lit version. Materials that are
    // already lit stay as they are, and the three blended modes keep their unlit look.
    if (material == nullptr || !material->unlit || material->alpha_mode == AlphaMode::Blend ||
        material->alpha_mode == AlphaMode::Premultiplied || material->alpha_mode == AlphaMode::Add) {
        return;
    }
    // try_emplace reports whether the key is new: the first mesh with a given material makes the
    // copy, later ones find its handle here.
    auto [copy, made] = state.lit_copies.try_emplace(drawn->material.id());
    if (made) {
        // Changing a copy leaves the original unlit for meshes that use it without a lightmap.
        StandardMaterial lit = *material;
        lit.unlit = false;
        copy->second = materials->add(std::move(lit));
    }
    sys.commands().insert(entity, scene_c::MeshMaterial3d{copy->second});
}

// Goes once through the waiting entries: those with a loaded image are placed, those whose load
// failed are dropped, and the rest are collected in `waiting`, which replaces the list at the end.
void place_loaded_lightmaps(engine::Sys& sys, LightmapState& state) {
    const auto& images = sys.res<Assets<Image>>();
    const auto* server = sys.resource<engine::asset::AssetServer>();
    std::vector<LightmapState::Pending> waiting;
    for (LightmapState::Pending& entry : state.pending) {
        if (!images.contains(entry.lightmap.image.id())) {
            // Without an asset server no load can be known to have failed, so the entry keeps
            // waiting.
            const bool failed = server && server->load_state(entry.lightmap.image) == engine::asset::LoadState::Failed;
            if (!failed) {
                waiting.push_back(std::move(entry));
            }
            continue;
        }
        // The entity may have been despawned while its image was loading; the entry is then
        // dropped.
        if (!sys.world().alive(entry.entity)) {
            continue;
        }
        sys.commands().insert(entry.entity, std::move(entry.lightmap));
        state.refresh.emplace_back(entry.entity, refresh_runs);
        use_lit_copy(sys, entry.entity, state);
    }
    state.pending = std::move(waiting);
}

// The statistics of a material's texture; none while the texture has not loaded, and an empty
// optional inside when it never can be read.
std::optional<std::optional<TextureStats>> material_stats(const StandardMaterial& material,
                                                          const Assets<Image>* images) {
    // A material without a texture counts as plain opaque white, 1 and 1, so its base colour alone
    // decides the result.
    if (material.base_color_texture.is_none()) {
        return std::optional<TextureStats>(TextureStats{});
    }
    const Image* image = images ? images->get(material.base_color_texture) : nullptr;
    if (image == nullptr) {
        return std::nullopt;
    }
    return texture_stats(*image);
}

// Whether material extras hold "blend": "add" exactly.
bool asks_additive(std::string_view extras) {
    auto value = json::parse(extras);
    if (!value || value->kind != json::Kind::Object) {
        return false;
    }
    const json::Value* blend = nullptr;
    // The loop runs on after a match, so with a repeated "blend" key the last one decides.
    for (const json::Member& member : value->members) {
        if (member.key == "blend") {
            blend = &member.value;
        }
    }
    return blend != nullptr && blend->kind == json::Kind::String && blend->text == "add";
}

}  // namespace

// Refreshing comes first, so a lightmap queued for insertion in this run gets its first mark in
// the next one, when the component can be found. Queueing before placing lets an image that is
// already loaded be placed in the same run.
void apply_lightmaps(engine::Sys& sys) {
    LightmapState& state = sys.local<LightmapState>();
    refresh_lightmaps(sys.world(), state);
    if (env::is_set("BKFR_NOLIGHTMAPS")) {
        return;
    }
    queue_lightmaps(sys, state);
    place_loaded_lightmaps(sys, state);
}

void apply_lightmap_scale(engine::Sys& sys) {
    const float scale = sys.res<map::MapInfo>().lightmap_scale;
    auto& materials = sys.res_mut<Assets<StandardMaterial>>();
    // Reacts to Added events only, so a material gets the map's exposure once and its own later
    // changes are left alone. The lookup can still fail if the material was removed after its
    // event.
    for (const auto& event : sys.read<engine::asset::AssetEvent<StandardMaterial>>()) {
        if (event.kind != engine::asset::AssetEventKind::Added) {
            continue;
        }
        if (StandardMaterial* material = materials.get_mut(event.id)) {
            material->lightmap_exposure = scale;
            material->reflectance = 0.0f;
        }
    }
}

void apply_additive_blend(engine::Sys& sys) {
    auto* materials = sys.world().resource_mut<Assets<StandardMaterial>>();
    for (auto [entity, extras, drawn] :
         sys.query<scene_c::GltfMaterialExtras, scene_c::MeshMaterial3d, engine::ecs::With<scene_c::Mesh3d>,
                   engine::ecs::Changed<scene_c::GltfMaterialExtras>>()) {
        if (!asks_additive(extras.value)) {
            continue;
        }
        // This changes the shared asset, not the entity: every mesh drawn with the same material
        // turns additive.
        if (StandardMaterial* material = materials ? materials->get_mut(drawn.material) : nullptr) {
            material->alpha_mode = AlphaMode::Add;
            material->unlit = true;
        }
    }
}

// Works in two passes, first collecting factors and then writing them, so that no material is
// modified while the collection is being walked.
void adjust_material_brightness(engine::Sys& sys) {
    BrightnessState& state = sys.local<BrightnessState>();
    auto* materials = sys.world().resource_mut<Assets<StandardMaterial>>();
    if (materials == nullptr) {
        return;
    }
    const auto* images = sys.resource<Assets<Image>>();
    std::vector<std::pair<AssetId, float>> adjusted;
    for (const auto& [id, material] : materials->values()) {
        if (material.alpha_mode != AlphaMode::Blend || state.handled.contains(id)) {
            continue;
        }
        auto stats = material_stats(material, images);
        if (!stats) {
            continue;  // the texture is still loading
        }
        // Marked before the outcome is known: a material whose texture cannot be read, or that
        // needs no change, isn't examined again. One whose texture is still loading is not marked
        // and gets another try next run.
        state.handled.insert(id);
        if (!*stats) {
            continue;
        }
        const glm::vec4 srgb(linear_to_srgb(glm::vec3(material.base_color)), material.base_color.a);
        if (auto factor = blend_alpha_factor(**stats, srgb)) {
            adjusted.emplace_back(id, *factor);
        }
    }
    for (const auto& [id, factor] : adjusted) {
        // The ids were gathered from this same store a moment ago and nothing is removed in
        // between, so the lookup finds each of them.
        StandardMaterial* material = materials->get_mut(id);
        // The cap matters for faint textures: with a mean texture alpha of 0.4 and a target alpha
        // of 0.5, the base alpha would have to be 1.25 and stays at 1.
        material->base_color.a = std::min(material->base_color.a * factor, 1.0f);
    }
}

}  // namespace brickfire::lighting
