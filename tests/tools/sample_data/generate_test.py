"""The generator as a whole: deterministic output, strict JSON everywhere, safe handling of OUT_DIR."""

import os
import subprocess
import sys
import tempfile
import unittest

import fixture
import generate
import readers

GENERATOR = os.path.join(os.path.dirname(generate.__file__), "generate.py")


class GenerateTest(unittest.TestCase):
    def test_two_runs_write_identical_bytes(self):
        first = fixture.sample_data()
        with tempfile.TemporaryDirectory() as tmp:
            second = os.path.join(tmp, "data")
            subprocess.run([sys.executable, "-B", GENERATOR, second], check=True)
            self.assertEqual(fixture.files(first), fixture.files(second))
            for name in fixture.files(first):
                with open(os.path.join(first, name), "rb") as a, open(os.path.join(second, name), "rb") as b:
                    self.assertEqual(a.read(), b.read(), name)

    def test_every_json_and_gltf_file_is_strict_json(self):
        root = fixture.sample_data()
        names = fixture.files(root, ".json") + fixture.files(root, ".gltf")
        self.assertGreater(len(names), 20)
        for name in names:
            with self.subTest(name):
                readers.load_json(os.path.join(root, name))

    def test_regenerating_replaces_earlier_output(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "data")
            generate.generate(out)
            stale = os.path.join(out, "maps", "old_map", "map.gltf")
            os.makedirs(os.path.dirname(stale))
            open(stale, "w").close()
            generate.generate(out)
            self.assertFalse(os.path.exists(os.path.dirname(stale)))
            self.assertTrue(os.path.isfile(os.path.join(out, "maps", "arena", "map.gltf")))

    def test_refuses_to_wipe_a_folder_it_did_not_write(self):
        with tempfile.TemporaryDirectory() as tmp:
            precious = os.path.join(tmp, "notes.txt")
            with open(precious, "w") as f:
                f.write("keep me")
            result = subprocess.run([sys.executable, "-B", GENERATOR, tmp], capture_output=True, text=True)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("not empty", result.stderr)
            with open(precious) as f:
                self.assertEqual(f.read(), "keep me")

    def test_usage_error_without_an_output_folder(self):
        result = subprocess.run([sys.executable, "-B", GENERATOR], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertIn("usage", result.stderr)


if __name__ == "__main__":
    unittest.main()
