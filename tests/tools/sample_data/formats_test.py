"""Every binary asset decodes: glTF structure and buffers, PNG images, WAV clips."""

import os
import unittest

import fixture
import readers
from gltf_check import Gltf


class FormatsTest(unittest.TestCase):
    def setUp(self):
        self.root = fixture.sample_data()

    def test_gltf_files_are_structurally_valid(self):
        names = fixture.files(self.root, ".gltf")
        self.assertIn(os.path.join("models", "cube", "cube.gltf"), names)
        for name in names:
            with self.subTest(name):
                Gltf(os.path.join(self.root, name)).check()

    def test_cube_is_a_textured_closed_box(self):
        cube = Gltf(os.path.join(self.root, "models", "cube", "cube.gltf"))
        primitive = cube.doc["meshes"][0]["primitives"][0]
        self.assertEqual(sorted(primitive["attributes"]), ["NORMAL", "POSITION", "TEXCOORD_0"])
        material = cube.doc["materials"][primitive["material"]]
        self.assertIn("baseColorTexture", material["pbrMetallicRoughness"])
        triangles = cube.world_triangles()
        self.assertEqual(len(triangles), 12)
        # Counter-clockwise front faces: every face normal points away from the centre.
        for a, b, c in triangles:
            u = [b[i] - a[i] for i in range(3)]
            v = [c[i] - a[i] for i in range(3)]
            n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
            centre = [(a[i] + b[i] + c[i]) / 3 for i in range(3)]
            self.assertGreater(sum(n[i] * centre[i] for i in range(3)), 0.0)

    def test_png_files_decode_as_rgba8(self):
        names = fixture.files(self.root, ".png")
        self.assertIn(os.path.join("ui", "cursor", "textures", "GamepadCursor.png"), names)
        for name in names:
            with self.subTest(name), open(os.path.join(self.root, name), "rb") as f:
                width, height, color, pixels = readers.decode_png(f.read())
                self.assertEqual(color, 6)
                self.assertEqual(len(pixels), width * height * 4)

    def test_png_reader_rejects_a_corrupted_chunk(self):
        with open(os.path.join(self.root, "ui", "cursor", "textures", "GamepadCursor.png"), "rb") as f:
            data = bytearray(f.read())
        data[40] ^= 0xFF  # inside the IDAT payload
        with self.assertRaisesRegex(ValueError, "CRC"):
            readers.decode_png(bytes(data))

    def test_cursor_has_opaque_centre_and_transparent_corners(self):
        with open(os.path.join(self.root, "ui", "cursor", "textures", "GamepadCursor.png"), "rb") as f:
            width, height, _, pixels = readers.decode_png(f.read())
        self.assertEqual(width, height)
        alpha = lambda x, y: pixels[(y * width + x) * 4 + 3]
        self.assertEqual(alpha(width // 2, height // 2), 255)
        self.assertEqual(alpha(0, 0), 0)

    def test_sky_images_stack_six_square_faces(self):
        for name in fixture.files(os.path.join(self.root, "maps"), "sky.png"):
            with open(os.path.join(self.root, "maps", name), "rb") as f:
                width, height, _, _ = readers.decode_png(f.read())
            self.assertEqual(height, 6 * width, name)

    def test_sound_index_names_only_valid_mono_clips(self):
        index = readers.load_json(os.path.join(self.root, "sounds", "index.json"))
        self.assertGreater(len(index["player"]["stepWalkAudioClips"]), 1)
        paths = [os.path.join("sounds", p) for sounds in index.values() for files in sounds.values() for p in files]
        paths.append(os.path.join("maps", "lobby", "sounds", "music.wav"))
        for path in paths:
            with self.subTest(path), open(os.path.join(self.root, path), "rb") as f:
                channels, rate, bits, count = readers.read_wav(f.read())
                self.assertEqual((channels, bits), (1, 16))
                self.assertGreater(count, rate // 20)


if __name__ == "__main__":
    unittest.main()
