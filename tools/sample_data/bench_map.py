"""maps/bench_100k: a 100,000-triangle map for load benchmarks.

Rolling ground cut into 5 x 5 tiles of 40 x 50 quads (two triangles each), one mesh per tile, drawn
with eight 256 x 256 textures so several pictures decode per load. It has no navigation mesh, so the
game never offers it for play.
"""

import math
import os

import png
from gltf import Gltf

NAME = "bench_100k"
TILES = 5              # per side
QUADS_X, QUADS_Z = 40, 50  # per tile: 5 * 5 * 40 * 50 * 2 = 100,000 triangles
TILE_SIZE = 20.0       # metres per tile side
TEXTURES = 8
TEXTURE_SIDE = 256     # pixels


class _Heightfield:
    """One tile of rolling ground in the shape gltf.Gltf.mesh expects."""

    def __init__(self, x0, z0):
        self.positions, self.normals, self.uvs, self.indices = [], [], [], []
        for j in range(QUADS_Z + 1):
            for i in range(QUADS_X + 1):
                x = x0 + TILE_SIZE * i / QUADS_X
                z = z0 + TILE_SIZE * j / QUADS_Z
                self.positions.append((x, _height(x, z), z))
                self.normals.append(_normal(x, z))
                self.uvs.append((i / 4.0, j / 4.0))
        row = QUADS_X + 1
        for j in range(QUADS_Z):
            for i in range(QUADS_X):
                a = j * row + i
                self.indices += [a, a + row, a + 1, a + 1, a + row, a + row + 1]


def _height(x, z):
    return 1.5 * math.sin(x * 0.15) * math.cos(z * 0.11)


def _normal(x, z):
    dx = 1.5 * 0.15 * math.cos(x * 0.15) * math.cos(z * 0.11)
    dz = -1.5 * 0.11 * math.sin(x * 0.15) * math.sin(z * 0.11)
    length = math.sqrt(dx * dx + 1.0 + dz * dz)
    return (-dx / length, 1.0 / length, -dz / length)


def _texture_pixels(k):
    light = (90 + 20 * k, 140, 200 - 15 * k, 255)
    return png.checker(TEXTURE_SIDE, TEXTURE_SIDE, 8 + 4 * k, light, (60, 60, 70, 255))


def write(maps_dir):
    """Writes maps/bench_100k/map.gltf, its buffer and its textures."""
    folder = os.path.join(maps_dir, NAME)
    doc = Gltf()
    materials = []
    for k in range(TEXTURES):
        uri = f"ground{k}.png"
        png.write_png(os.path.join(folder, uri), TEXTURE_SIDE, TEXTURE_SIDE, _texture_pixels(k))
        materials.append(doc.material(f"Ground{k}", texture=doc.texture(uri)))
    level = doc.node("Level")
    origin = -TILES * TILE_SIZE / 2
    for t in range(TILES * TILES):
        tile = _Heightfield(origin + TILE_SIZE * (t % TILES), origin + TILE_SIZE * (t // TILES))
        mesh = doc.mesh(f"Tile{t}", tile, materials[t % TEXTURES])
        doc.node(f"Tile{t}", mesh=mesh, parent=level)
    doc.write(os.path.join(folder, "map.gltf"))
