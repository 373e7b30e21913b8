/*
 * Maps the JSON keys of the weapon files to struct fields and reads whole files into tables or
 * single records. Each public reader passes its text through one shared path: parse it into a
 * generic tree, check on that tree that the records are written as objects, then read the same
 * text again into the typed result. The describe overloads give the key, the target field and the
 * presence rule for that last step. Failures of parsing or of the check come back as an error
 * result.
 */
#include "src/combat/weapon_data.hpp"

#include <functional>
#include <initializer_list>

namespace brickfire::weapons {

// Both components are marked required, unlike the fields of the weapon and rocket records below,
// which are marked defaulted.
void describe(json::Fields<UnityVec2>& f) {
    f.name = "UnityVec2";
    f.field("x", &UnityVec2::x, json::required);
    f.field("y", &UnityVec2::y, json::required);
}

void describe(json::Fields<UnityVec3>& f) {
    f.name = "UnityVec3";
    f.field("x", &UnityVec3::x, json::required);
    f.field("y", &UnityVec3::y, json::required);
    f.field("z", &UnityVec3::z, json::required);
}

void describe(json::Fields<WeaponDef>& f) {
    f.name = "WeaponDef";
    f.field("categoryNabor", &WeaponDef::category_nabor, json::defaulted);
    f.field("ammoInClip", &WeaponDef::ammo_in_clip, json::defaulted);
    f.field("InitialAmmo", &WeaponDef::initial_ammo, json::defaulted);
    f.field("maxAmmo", &WeaponDef::max_ammo, json::defaulted);
    f.field("isMelee", &WeaponDef::is_melee, json::defaulted);
    f.field("isShotGun", &WeaponDef::is_shot_gun, json::defaulted);
    f.field("bazooka", &WeaponDef::bazooka, json::defaulted);
    f.field("railgun", &WeaponDef::railgun, json::defaulted);
    f.field("freezer", &WeaponDef::freezer, json::defaulted);
    f.field("isSlowdown", &WeaponDef::is_slowdown, json::defaulted);
    f.field("slowdownCoeff", &WeaponDef::slowdown_coeff, json::defaulted);
    f.field("slowdownTime", &WeaponDef::slowdown_time, json::defaulted);
    f.field("isZooming", &WeaponDef::is_zooming, json::defaulted);
    // The key strings are the spelling of the data, odd ones such as this and the capital in
    // "InitialAmmo" included; changing one breaks the link to the file, not just a name.
    f.field("fieldOfViewZomm", &WeaponDef::field_of_view_zomm, json::defaulted);
    f.field("speedModifier", &WeaponDef::speed_modifier, json::defaulted);
    f.field("tekKoof", &WeaponDef::tek_koof, json::defaulted);
    f.field("upKoofFire", &WeaponDef::up_koof_fire, json::defaulted);
    f.field("downKoof", &WeaponDef::down_koof, json::defaulted);
    f.field("radiusRoundMelee", &WeaponDef::radius_round_melee, json::defaulted);
    f.field("isRoundMelee", &WeaponDef::is_round_melee, json::defaulted);
    f.field("isDoubleShot", &WeaponDef::is_double_shot, json::defaulted);
    f.field("shootDistanceIfZoom", &WeaponDef::shoot_distance_if_zoom, json::defaulted);
    f.field("countShots", &WeaponDef::count_shots, json::defaulted);
    f.field("rocketNum", &WeaponDef::rocket_num, json::defaulted);
    f.field("bazookaExplosionRadius", &WeaponDef::bazooka_explosion_radius, json::defaulted);
    f.field("bazookaExplosionRadiusSelf", &WeaponDef::bazooka_explosion_radius_self, json::defaulted);
    f.field("bazookaImpulseRadius", &WeaponDef::bazooka_impulse_radius, json::defaulted);
    f.field("impulseForceSelf", &WeaponDef::impulse_force_self, json::defaulted);
    f.field("damageByTier", &WeaponDef::damage_by_tier, json::defaulted);
    f.field("damageRange", &WeaponDef::damage_range, json::defaulted);
    f.field("gunPosition", &WeaponDef::gun_position, json::defaulted);
}

void describe(json::Fields<WeaponInfo>& f) {
    f.name = "WeaponInfo";
    f.field("clips", &WeaponInfo::clips, json::defaulted);
    f.field("sounds", &WeaponInfo::sounds, json::defaulted);
    f.field("animations", &WeaponInfo::animations, json::defaulted);
    f.field("shot_sides", &WeaponInfo::shot_sides, json::defaulted);
}

void describe(json::Fields<RocketDef>& f) {
    f.name = "RocketDef";
    f.field("startForce", &RocketDef::start_force, json::defaulted);
    f.field("useGravity", &RocketDef::use_gravity, json::defaulted);
    f.field("lifeTime", &RocketDef::life_time, json::defaulted);
    f.field("dontDoSelfDamage", &RocketDef::dont_do_self_damage, json::defaulted);
}

void describe(json::Fields<HeadCoefs>& f) {
    f.name = "HeadCoefs";
    f.field("head", &HeadCoefs::head, json::defaulted);
    // The only field here marked optional instead of defaulted; keep the difference when adding
    // fields beside it.
    f.field("head_default", &HeadCoefs::head_default, json::optional);
    f.field("reload_speed", &HeadCoefs::reload_speed, json::defaulted);
}

namespace {

// The first value among `value` and the members named `keys` of it that is present and not an
// object; the weapon files write every record as an object, never as a list of its values.
const json::Value* not_an_object(const json::Value& value, std::initializer_list<std::string_view> keys = {}) {
    // The result points into the tree passed in, so it is valid only as long as that tree. A key
    // that is absent is no fault: {"gunPosition": [0, 1, 0]} yields the list when "gunPosition" is
    // among the keys, while {} yields null.
    if (value.kind != json::Kind::Object) return &value;
    for (const json::Member& member : value.members) {
        for (std::string_view key : keys) {
            if (member.key == key && member.value.kind != json::Kind::Object) return &member.value;
        }
    }
    return nullptr;
}

// Reads `text` as M after `misplaced` found no record written otherwise than as an object.
template <typename M>
engine::Result<M> read_objects(std::string_view text,
                               const std::function<const json::Value*(const json::Value&)>& misplaced) {
    const engine::Result<json::Value> value = json::parse(text);
    if (!value) return engine::Error{value.error()};
    // The tree must outlive this block, since wrong points into it; its kind and position go into
    // the error message.
    if (const json::Value* wrong = misplaced(*value)) {
        return engine::Error{
            json::Error{"expected an object, found " + std::string(json::describe_kind(wrong->kind)), wrong->at}
                .describe()};
    }
    return json::read<M>(text);
}

// A table of records: an object whose every value is a record object (with `nested` records).
std::function<const json::Value*(const json::Value&)> table_of_objects(std::initializer_list<std::string_view> nested) {
    // The capture copies the initializer_list but not its elements, which live only until the end
    // of the full expression that wrote the list. The callers below use the function within that
    // same expression; storing it for later would leave it reading dead elements.
    return [nested](const json::Value& table) -> const json::Value* {
        if (table.kind != json::Kind::Object) return &table;
        for (const json::Member& entry : table.members) {
            if (const json::Value* wrong = not_an_object(entry.value, nested)) return wrong;
        }
        return nullptr;
    };
}

}  // namespace

engine::Result<WeaponTable> read_weapon_defs(std::string_view text) {
    // Only these two members are checked inside each weapon; one that holds another nested record
    // must be added to the list to get the same check.
    return read_objects<WeaponTable>(text, table_of_objects({"damageRange", "gunPosition"}));
}
engine::Result<WeaponInfo> read_weapon_info(std::string_view text) {
    // The text is one record, not a table, so just its root is checked here and its members are
    // left to the typed read.
    return read_objects<WeaponInfo>(text, [](const json::Value& value) { return not_an_object(value); });
}
engine::Result<RocketTable> read_rocket_defs(std::string_view text) {
    // With no nested names, each rocket entry must be an object, but the kinds of its members
    // aren't looked at here.
    return read_objects<RocketTable>(text, table_of_objects({}));
}
engine::Result<HeadCoefs> read_head_coefs(std::string_view text) {
    return read_objects<HeadCoefs>(text, [](const json::Value& value) { return not_an_object(value); });
}

}  // namespace brickfire::weapons
