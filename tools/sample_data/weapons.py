"""weapons/: the weapon table and one model folder per weapon, the balance table (prices, economy, shop, levels, rewards, head and reload
factors), weapon effects and skins, plus rockets/rockets.json for the rocket launcher.

The set holds the nine always-owned weapons and shop weapons in both currencies at several levels and
tiers, so prices, level locks and the shop order all have something to show.
"""

import os

import jsonout
import weapon_models

# name: (categoryNabor, rarity, extra keys)
WEAPONS = {
    "Weapon1": (3, 0, {"isMelee": 1, "ammoInClip": 0, "damageByTier": [3.0], "speedModifier": 1.1}),
    "Weapon2": (1, 1, {"isShotGun": 1, "countShots": 8, "ammoInClip": 6, "maxAmmo": 36,
                       "damageByTier": [0.6], "tekKoof": 4.0}),
    "Weapon3": (2, 0, {"ammoInClip": 12, "maxAmmo": 72, "damageByTier": [0.8]}),
    "Weapon5": (1, 0, {"ammoInClip": 30, "maxAmmo": 180, "damageByTier": [0.7]}),
    "Weapon9": (5, 2, {"ammoInClip": 5, "maxAmmo": 30, "isZooming": 1, "fieldOfViewZomm": 20.0,
                       "damageByTier": [4.0]}),
    "Weapon11": (2, 1, {"isDoubleShot": 1, "ammoInClip": 24, "maxAmmo": 120, "damageByTier": [0.6]}),
    "Weapon50": (6, 2, {"bazooka": 1, "rocketNum": 1, "ammoInClip": 1, "maxAmmo": 8,
                        "bazookaExplosionRadius": 3.0, "bazookaExplosionRadiusSelf": 2.0,
                        "bazookaImpulseRadius": 3.0, "impulseForceSelf": 12.0, "damageByTier": [5.0]}),
    "Weapon61": (1, 0, {"ammoInClip": 30, "maxAmmo": 210, "damageByTier": [0.9]}),
    "Weapon75": (4, 3, {"railgun": 1, "ammoInClip": 4, "maxAmmo": 20, "damageByTier": [6.0]}),
    "Weapon12": (4, 3, {"freezer": 1, "isSlowdown": 1, "slowdownCoeff": 0.4, "slowdownTime": 2.0,
                        "ammoInClip": 50, "maxAmmo": 200, "damageByTier": [0.3]}),
    "Weapon20": (1, 1, {"ammoInClip": 40, "maxAmmo": 240, "damageByTier": [1.1]}),
    "Weapon33": (3, 2, {"isMelee": 1, "isRoundMelee": 1, "radiusRoundMelee": 4.0, "damageByTier": [5.0]}),
    "Weapon77": (5, 1, {"ammoInClip": 8, "maxAmmo": 40, "isZooming": 1, "fieldOfViewZomm": 30.0,
                        "damageByTier": [2.5]}),
    "Weapon40": (6, 4, {"ammoInClip": 100, "maxAmmo": 300, "damageByTier": [1.5]}),
}

# Shop weapons: (tier "L", price class "G", multiplier "PC" or None, currency "BC": 1 gems, 0 coins).
ECONOMY = {
    "12": (3, 4, 1.5, 1),
    "20": (2, 5, None, 0),
    "33": (9, 3, None, 0),
    "40": (7, 6, 2.0, 1),
    "75": (1, 5, None, 0),
}  # Weapon77 has no entry: it sells at the default price and level.


# Every key of a weapon definition with the value the exporter writes when the game leaves it unset.
DEFINITION_DEFAULTS = {
    "categoryNabor": 0, "ammoInClip": 0, "InitialAmmo": 0, "maxAmmo": 0, "isMelee": 0, "isShotGun": 0,
    "bazooka": 0, "railgun": 0, "freezer": 0, "isSlowdown": 0, "slowdownCoeff": 0.0, "slowdownTime": 0.0,
    "isZooming": 0, "fieldOfViewZomm": 0.0, "speedModifier": 1.0, "tekKoof": 1.0, "upKoofFire": 0.5,
    "downKoof": 3.0, "radiusRoundMelee": 0.0, "isRoundMelee": 0, "isDoubleShot": 0, "shootDistanceIfZoom": 0.0,
    "countShots": 1, "rocketNum": 0, "bazookaExplosionRadius": 0.0, "bazookaExplosionRadiusSelf": 0.0,
    "bazookaImpulseRadius": 0.0, "impulseForceSelf": 0.0, "damageByTier": [1.0],
    "damageRange": {"x": 0.0, "y": 10.0}, "gunPosition": {"x": 0.2, "y": -0.25, "z": 0.45},
}


def _weapon(name, category, rarity, extra):
    number = int(name[len("Weapon"):])
    record = dict(DEFINITION_DEFAULTS)
    record.update({"categoryNabor": category, "localizeWeaponKey": f"Key_W{number:04d}", "rarity": rarity,
                   "fireRateShop": 40 + number % 50, "dpses": [round(10.0 + number * 0.5, 1)],
                   "InShopEffects": [1 + number % 3]})
    if extra.get("isZooming"):
        record["shootDistanceIfZoom"] = 150.0
    record.update(extra)
    record.setdefault("ammoInClip", 0)
    record["InitialAmmo"] = record["ammoInClip"]
    return record


def weapons():
    """weapons/weapons.json."""
    return {name: _weapon(name, *stats) for name, stats in WEAPONS.items()}


def balance():
    """weapons/balance.json."""
    economy = {}
    for number, (tier, price_class, multiplier, currency) in ECONOMY.items():
        entry = {"L": tier, "G": price_class, "BC": currency}
        if multiplier is not None:
            entry["PC"] = multiplier
        economy[number] = entry
    return {
        "prices": {"EC": [100.0, 200.0, 300.0], "EG": [5.0, 10.0],
                   "LC": [250.0, 500.0, 750.0, 1000.0], "LG": [10.0, 20.0, 30.0],
                   "MC": [400.0, 800.0, 1200.0], "MG": [15.0, 25.0, 40.0],
                   "RC": [100.0, 250.0], "RG": [8.0, 12.0]},
        "economy": economy,
        "shop": {"12": {"A": 70.0, "SR": 50.0, "SM": 80.0}, "20": {"A": 85.0}},
        "levels": [{"L": level, "XP": 100 + 50 * (level - 2)} for level in range(2, 11)],
        "rewards": {"TeamFight": {"XP": [60, 40], "C": [150, 75]}},
        "head": {"61": 2.0, "9": 3.0},
        "head_default": 1.4,
        "reload_speed": {"61": 1.5, "50": 0.8},
    }


def effects():
    """weapons/effects.json."""
    return {"1": {"title": "Key_E0001", "desc": "Key_E0001d", "icon": "effect_damage"},
            "2": {"title": "Key_E0002", "desc": "Key_E0002d", "icon": "effect_speed"},
            "3": {"title": "Key_E0003", "icon": "effect_area"}}


def skins():
    """weapons/skins.json."""
    return {"Weapon61": ["Weapon61_gold", "Weapon61_camo"], "Weapon12": ["Weapon12_ice"]}


def rockets():
    """rockets/rockets.json."""
    return {"Rocket_1": {"startForce": 900.0, "useGravity": 0, "lifeTime": 5.0, "dontDoSelfDamage": 0}}


def write(out_dir):
    """Writes the weapon tables and the rocket table."""
    folder = os.path.join(out_dir, "weapons")
    jsonout.write_json(os.path.join(folder, "weapons.json"), weapons())
    jsonout.write_json(os.path.join(folder, "balance.json"), balance())
    jsonout.write_json(os.path.join(folder, "effects.json"), effects())
    jsonout.write_json(os.path.join(folder, "skins.json"), skins())
    jsonout.write_json(os.path.join(out_dir, "rockets", "rockets.json"), rockets())
    weapon_models.write(out_dir, weapons())
    for name in rockets():
        weapon_models.write_rocket(out_dir, name)
