"""glTF 2.0 writer: a .gltf JSON document with one .bin buffer beside it.

Covers what the exported scenes use: named nodes with transforms, children and extras; meshes with
POSITION, NORMAL, TEXCOORD_0 and optionally TEXCOORD_1; materials with a base-colour texture and extras;
animations of node translations and rotations.
"""

import os
import struct

import jsonout

FLOAT = 5126
UNSIGNED_SHORT = 5123
UNSIGNED_INT = 5125
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963
NEAREST = 9728
LINEAR = 9729
LINEAR_MIPMAP_LINEAR = 9987


def f32(value):
    """The value as the 32-bit float it becomes in the buffer."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


class Gltf:
    """One glTF document under construction; `write` stores it as <name>.gltf and <name>.bin."""

    def __init__(self):
        self.doc = {
            "asset": {"version": "2.0", "generator": "brickfire sample_data"},
            "scene": 0,
            "scenes": [{"nodes": []}],
            "nodes": [],
        }
        self.bin = bytearray()
        self._textures = {}

    def _list(self, key):
        return self.doc.setdefault(key, [])

    def _append(self, key, item):
        items = self._list(key)
        items.append(item)
        return len(items) - 1

    def _buffer_view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target is not None:
            view["target"] = target
        self.bin += data
        return self._append("bufferViews", view)

    def _float_accessor(self, vectors, kind, with_bounds=False, target=ARRAY_BUFFER):
        width = len(vectors[0])
        flat = [f32(c) for v in vectors for c in v]
        view = self._buffer_view(struct.pack(f"<{len(flat)}f", *flat), target)
        accessor = {"bufferView": view, "componentType": FLOAT, "count": len(vectors), "type": kind}
        if with_bounds:
            accessor["min"] = [min(flat[i::width]) for i in range(width)]
            accessor["max"] = [max(flat[i::width]) for i in range(width)]
        return self._append("accessors", accessor)

    def _index_accessor(self, indices):
        wide = max(indices) > 0xFFFF
        component, code = (UNSIGNED_INT, "I") if wide else (UNSIGNED_SHORT, "H")
        view = self._buffer_view(struct.pack(f"<{len(indices)}{code}", *indices), ELEMENT_ARRAY_BUFFER)
        return self._append("accessors", {"bufferView": view, "componentType": component,
                                          "count": len(indices), "type": "SCALAR"})

    def texture(self, uri, nearest=False):
        """Index of the texture of the PNG file `uri` (relative to the .gltf), added once per uri."""
        key = (uri, nearest)
        if key not in self._textures:
            image = self._append("images", {"uri": uri})
            sampler = self._append("samplers", {
                "magFilter": NEAREST if nearest else LINEAR,
                "minFilter": NEAREST if nearest else LINEAR_MIPMAP_LINEAR,
                "wrapS": 10497, "wrapT": 10497})
            self._textures[key] = self._append("textures", {"source": image, "sampler": sampler})
        return self._textures[key]

    def material(self, name, color=(1.0, 1.0, 1.0, 1.0), texture=None, extras=None, double_sided=False,
                 alpha_mode=None):
        """Index of a new metallic-roughness material (not metallic, rough)."""
        pbr = {"baseColorFactor": list(color), "metallicFactor": 0.0, "roughnessFactor": 1.0}
        if texture is not None:
            pbr["baseColorTexture"] = {"index": texture}
        material = {"name": name, "pbrMetallicRoughness": pbr}
        if double_sided:
            material["doubleSided"] = True
        if alpha_mode:
            material["alphaMode"] = alpha_mode
        if extras is not None:
            material["extras"] = extras
        return self._append("materials", material)

    def mesh(self, name, geometry, material, lightmap_uv=False):
        """Index of a new one-primitive mesh made of `geometry` (shapes.Geometry)."""
        attributes = {
            "POSITION": self._float_accessor(geometry.positions, "VEC3", with_bounds=True),
            "NORMAL": self._float_accessor(geometry.normals, "VEC3"),
            "TEXCOORD_0": self._float_accessor(geometry.uvs, "VEC2"),
        }
        if lightmap_uv:
            attributes["TEXCOORD_1"] = self._float_accessor(geometry.lightmap_uvs(), "VEC2")
        primitive = {"attributes": attributes, "indices": self._index_accessor(geometry.indices),
                     "material": material, "mode": 4}
        return self._append("meshes", {"name": name, "primitives": [primitive]})

    def node(self, name, mesh=None, translation=None, rotation=None, scale=None, extras=None, parent=None):
        """Index of a new node, a root of scene 0 unless it has a parent node."""
        node = {"name": name}
        if mesh is not None:
            node["mesh"] = mesh
        if translation is not None:
            node["translation"] = list(translation)
        if rotation is not None:
            node["rotation"] = list(rotation)
        if scale is not None:
            node["scale"] = list(scale)
        if extras is not None:
            node["extras"] = extras
        index = self._append("nodes", node)
        if parent is None:
            self.doc["scenes"][0]["nodes"].append(index)
        else:
            self.doc["nodes"][parent].setdefault("children", []).append(index)
        return index

    def animation(self, name, tracks):
        """Index of a new animation; `tracks` is a list of (node, "translation" or "rotation", key times,
        values), values being (x, y, z) or (x, y, z, w) tuples, one per key time, interpolated linearly."""
        samplers, channels = [], []
        for node, path, times, values in tracks:
            if path not in ("translation", "rotation") or len(times) != len(values):
                raise ValueError(f"animation {name}: bad {path} track of node {node}")
            samplers.append({
                "input": self._float_accessor([(t,) for t in times], "SCALAR", with_bounds=True, target=None),
                "output": self._float_accessor(values, "VEC3" if path == "translation" else "VEC4", target=None),
                "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
        return self._append("animations", {"name": name, "samplers": samplers, "channels": channels})

    def write(self, path):
        """Writes the document to `path` (ending in .gltf) and its buffer, when it has data, beside it."""
        folder, file_name = os.path.split(path)
        bin_name = os.path.splitext(file_name)[0] + ".bin"
        os.makedirs(folder, exist_ok=True)
        if self.bin:
            self.doc["buffers"] = [{"uri": bin_name, "byteLength": len(self.bin)}]
            with open(os.path.join(folder, bin_name), "wb") as out:
                out.write(self.bin)
        jsonout.write_json(path, self.doc)
