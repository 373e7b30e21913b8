"""Shared pieces of the synthetic maps: blocks of solid geometry and the files every map folder holds."""

import os

import jsonout
import png
from gltf import Gltf
from shapes import Geometry

GROUND_TEXTURE = "ground.png"
LIGHTMAP = "lm0.png"
SKY = "sky.png"
SKY_FACE = 8  # pixels per cube face edge


class Block:
    """A named solid: a box from lo to hi, or (with `ramp`) a wedge rising along z from lo.y to hi.y."""

    def __init__(self, name, lo, hi, ramp=False, base=0.0):
        self.name, self.lo, self.hi, self.ramp, self.base = name, lo, hi, ramp, base

    def geometry(self):
        geometry = Geometry()
        if self.ramp:
            geometry.ramp(self.lo[0], self.hi[0], self.lo[2], self.hi[2], self.base, self.lo[1], self.hi[1])
        else:
            geometry.box(self.lo, self.hi)
        return geometry


def write_textures(folder):
    """The ground texture, the lightmap and the six-face sky strip of a map folder."""
    png.write_png(os.path.join(folder, GROUND_TEXTURE), 16, 16,
                  png.checker(16, 16, 4, (150, 150, 150, 255), (110, 110, 120, 255)))
    png.write_png(os.path.join(folder, LIGHTMAP), 16, 16,
                  png.vertical_gradient(16, 16, (255, 250, 235, 255), (120, 120, 140, 255)))
    faces = [(120, 160, 220, 255), (120, 160, 220, 255), (200, 220, 255, 255),
             (70, 80, 90, 255), (130, 170, 225, 255), (110, 150, 210, 255)]
    pixels = b"".join(png.solid(SKY_FACE, SKY_FACE, face) for face in faces)
    png.write_png(os.path.join(folder, SKY), SKY_FACE, SKY_FACE * 6, pixels)


def visual_scene(groups, extra_nodes=()):
    """The map.gltf document: one textured, lightmapped mesh node per block, blocks grouped under parent nodes.

    `groups` maps a parent node name (None for root blocks) to its blocks. Each block's node carries the
    lightmap extras, as the exporter writes them on the node whose mesh they light (the mesh's primitives
    are that node's direct children once spawned). `extra_nodes` are (name, translation) empties.
    """
    doc = Gltf()
    ground = doc.material("Ground", texture=doc.texture(GROUND_TEXTURE))
    lightmap = {"lightmap": LIGHTMAP, "lightmap_rect": [0.0, 0.0, 1.0, 1.0]}
    for group, blocks in groups:
        parent = None if group is None else doc.node(group)
        for block in blocks:
            mesh = doc.mesh(block.name, block.geometry(), ground, lightmap_uv=True)
            doc.node(block.name, mesh=mesh, parent=parent, extras=lightmap)
    for name, translation in extra_nodes:
        doc.node(name, translation=translation)
    return doc


def write_collision_scene(path, blocks):
    """collision.gltf: the solid blocks as untextured meshes, one node each."""
    doc = Gltf()
    material = doc.material("Collision")
    for block in blocks:
        doc.node(block.name + "_Collision", mesh=doc.mesh(block.name + "_Collision", block.geometry(), material))
    doc.write(path)


def translation_matrix(x, y, z, scale=(1.0, 1.0, 1.0)):
    """Column-major 4x4 world matrix of a scale followed by a translation, as colliders.json stores it."""
    sx, sy, sz = scale
    return [sx, 0.0, 0.0, 0.0, 0.0, sy, 0.0, 0.0, 0.0, 0.0, sz, 0.0, x, y, z, 1.0]


def collider(name, kind, world, trigger=False, size=None, radius=None, height=None, direction=None, tag=None):
    """One colliders.json entry."""
    return {"name": name, "kind": kind, "trigger": trigger, "world": world, "center": [0.0, 0.0, 0.0],
            "size": size, "radius": radius, "height": height, "direction": direction, "tag": tag}


def marker(name, x, y, z):
    """One info.json marker."""
    return {"name": name, "position": [x, y, z]}


def write_json(folder, name, value):
    jsonout.write_json(os.path.join(folder, name), value)
