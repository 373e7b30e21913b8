"""The particle and flash extras of the sample models hold the keys the effect readers require, with
strict value types, and name textures that exist beside their model."""

import os
import unittest

import fixture
import readers
from gltf_check import Gltf

REQUIRED = {"life": float, "size": float, "color": list, "tiles": list, "row": int, "single_row": bool}
WHOLE_NUMBER_KEYS = ("row", "v")


def _check_particle(test, extras, folder, where):
    test.assertIsInstance(extras["particle_texture"], str, where)
    test.assertNotIn("/", extras["particle_texture"], where)
    test.assertTrue(os.path.isfile(os.path.join(folder, extras["particle_texture"])), where)
    particle = extras["particle"]
    for key, kind in REQUIRED.items():
        test.assertIn(key, particle, where)
        if kind is float:
            test.assertIsInstance(particle[key], (int, float), f"{where}: {key}")
        else:
            test.assertIsInstance(particle[key], kind, f"{where}: {key}")
    for key in WHOLE_NUMBER_KEYS:
        test.assertIsInstance(particle.get(key, 0), int, f"{where}: {key}")
    test.assertEqual(len(particle["color"]), 4, where)
    test.assertTrue(all(isinstance(n, int) and n >= 0 for n in particle["tiles"]), where)
    for burst in particle.get("bursts") or []:
        test.assertTrue({"time", "min", "max"} <= burst.keys(), where)


class EffectsTest(unittest.TestCase):
    def setUp(self):
        self.root = fixture.sample_data()

    def test_arena_torch_loops_from_the_start(self):
        folder = os.path.join(self.root, "maps", "arena")
        doc = Gltf(os.path.join(folder, "map.gltf")).doc
        torches = [n for n in doc["nodes"] if "particle" in n.get("extras", {})]
        self.assertEqual([n["name"] for n in torches], ["Torch_Fire"])
        extras = torches[0]["extras"]
        _check_particle(self, extras, folder, "Torch_Fire")
        particle = extras["particle"]
        self.assertTrue(particle["v"] >= 2 and particle["looping"] and particle["play_on_awake"])
        with open(os.path.join(folder, extras["particle_texture"]), "rb") as f:
            width, height, _, _ = readers.decode_png(f.read())
        # The sheet's cells are whole pixels.
        columns, rows = particle["tiles"]
        self.assertEqual((width % columns, height % rows), (0, 0))

    def test_every_gun_flash_is_a_flash_and_an_emitter(self):
        double = 0
        for name in readers.load_json(os.path.join(self.root, "weapons", "weapons.json")):
            folder = os.path.join(self.root, "weapons", name)
            doc = Gltf(os.path.join(folder, "weapon.gltf")).doc
            flashes = [n for n in doc["nodes"] if n["name"] == "GunFlash"]
            double += len(flashes) == 2
            for flash in flashes:
                self.assertIsInstance(flash["extras"]["flash_fire"]["time"], (int, float), name)
                _check_particle(self, flash["extras"], folder, name)
        self.assertGreater(double, 0)


if __name__ == "__main__":
    unittest.main()
