"""models/: a textured unit cube, the smallest complete model for loader and renderer checks."""

import os

import png
from gltf import Gltf
from shapes import Geometry


def write(out_dir):
    """Writes models/cube/cube.gltf with its buffer and its checker texture."""
    folder = os.path.join(out_dir, "models", "cube")
    png.write_png(os.path.join(folder, "cube.png"), 8, 8,
                  png.checker(8, 8, 4, (230, 80, 40, 255), (250, 230, 200, 255)))
    geometry = Geometry(uv_scale=1.0)
    geometry.box((-0.5, -0.5, -0.5), (0.5, 0.5, 0.5))
    doc = Gltf()
    material = doc.material("Cube", texture=doc.texture("cube.png"))
    doc.node("Cube", mesh=doc.mesh("Cube", geometry, material))
    doc.write(os.path.join(folder, "cube.gltf"))
