"""The weapon tables hold what the weapon loader and the armory need, with the value types their
strict readers demand, and every cross-reference between the tables resolves."""

import os
import unittest

import fixture
import readers
from gltf_check import Gltf

DEFAULTS = ["Weapon1", "Weapon2", "Weapon3", "Weapon5", "Weapon9", "Weapon11", "Weapon50", "Weapon61", "Weapon75"]
INTEGER_KEYS = ["categoryNabor", "ammoInClip", "InitialAmmo", "maxAmmo", "isMelee", "isShotGun", "bazooka",
                "railgun", "freezer", "isSlowdown", "isZooming", "isRoundMelee", "isDoubleShot", "countShots",
                "rocketNum", "rarity", "fireRateShop"]


def _number(name):
    while name.startswith("Weapon"):
        name = name[len("Weapon"):]
    return name


class WeaponsTest(unittest.TestCase):
    def setUp(self):
        root = fixture.sample_data()
        self.load = lambda *parts: readers.load_json(os.path.join(root, *parts))
        self.weapons = self.load("weapons", "weapons.json")
        self.balance = self.load("weapons", "balance.json")

    def test_weapon_kinds_are_all_present(self):
        for name in DEFAULTS:
            self.assertIn(name, self.weapons)
        for flag in ("bazooka", "railgun", "freezer", "isShotGun", "isMelee", "isDoubleShot", "isZooming"):
            self.assertTrue(any(w.get(flag) == 1 for w in self.weapons.values()), flag)
        self.assertEqual({w["categoryNabor"] for w in self.weapons.values()}, {1, 2, 3, 4, 5, 6})

    def test_integer_fields_are_whole_json_integers(self):
        # The readers reject 30.0 and true where an integer belongs: one such value empties the table.
        for name, weapon in self.weapons.items():
            for key in INTEGER_KEYS:
                if key in weapon:
                    self.assertIs(type(weapon[key]), int, f"{name}.{key}")
            for key in ("InShopEffects",):
                self.assertTrue(all(type(v) is int for v in weapon.get(key, [])), f"{name}.{key}")
        for number, entry in self.balance["economy"].items():
            for key in ("L", "G", "BC"):
                self.assertIs(type(entry[key]), int, f"economy {number}.{key}")
        for level in self.balance["levels"]:
            self.assertEqual((type(level["L"]), type(level["XP"])), (int, int))

    def test_economy_exercises_both_currencies_levels_and_fallbacks(self):
        economy = self.balance["economy"]
        self.assertEqual({e["BC"] for e in economy.values()}, {0, 1})
        self.assertGreater(len({e["L"] for e in economy.values()}), 2)
        self.assertTrue(any("PC" in e for e in economy.values()))
        priced = {_number(n) for n in self.weapons}
        self.assertTrue(set(economy) <= priced, "economy entry for an unknown weapon")
        self.assertTrue(priced - set(economy) - {_number(n) for n in DEFAULTS}, "no shop weapon at the default price")
        for number, entry in economy.items():
            letter = {3: "E", 4: "L", 5: "M"}.get(entry["G"], "R") + ("G" if entry["BC"] == 1 else "C")
            self.assertTrue(self.balance["prices"].get(letter), f"economy {number} has no {letter} prices")
        self.assertGreater(len({w["rarity"] for w in self.weapons.values()}), 2)

    def test_level_table_rises_without_gaps(self):
        levels = [row["L"] for row in self.balance["levels"]]
        self.assertEqual(levels, list(range(2, 2 + len(levels))))
        self.assertTrue(all(row["XP"] > 0 for row in self.balance["levels"]))
        self.assertTrue(self.balance["rewards"]["TeamFight"]["XP"])
        self.assertTrue(self.balance["rewards"]["TeamFight"]["C"])

    def test_cross_references_resolve(self):
        effects = self.load("weapons", "effects.json")
        rockets = self.load("rockets", "rockets.json")
        for name, weapon in self.weapons.items():
            for effect in weapon.get("InShopEffects", []):
                self.assertIn(str(effect), effects, name)
            if weapon.get("bazooka"):
                self.assertIn(f"Rocket_{weapon['rocketNum']}", rockets, name)
        for name in self.load("weapons", "skins.json"):
            self.assertIn(name, self.weapons)
        for name, weapon in self.weapons.items():
            folder = os.path.join(fixture.sample_data(), "weapons", name)
            model = Gltf(os.path.join(folder, "weapon.gltf"))
            self.assertIsNotNone(model.node(name + "_inner"), name)
            for node in ("Arms_Mesh", "BulletSpawnPoint", "GunFlash"):
                self.assertIsNotNone(model.node(node), f"{name} lacks {node}")
            flashes = [n for n in model.doc["nodes"] if n["name"] == "GunFlash"]
            self.assertEqual(len(flashes), 2 if weapon.get("isDoubleShot") else 1, name)
            for sound in self.load("weapons", name, "info.json")["sounds"].values():
                self.assertTrue(os.path.isfile(os.path.join(folder, sound)), f"{name}: {sound}")
        for table in ("head", "reload_speed", "shop"):
            for number in self.balance[table]:
                self.assertIn(number, {_number(n) for n in self.weapons}, f"{table} {number}")


if __name__ == "__main__":
    unittest.main()
