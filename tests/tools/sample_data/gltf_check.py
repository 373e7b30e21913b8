"""Structural validation of .gltf + .bin files and extraction of world-space triangles."""

import os
import struct

import readers

COMPONENTS = {5120: ("b", 1), 5121: ("B", 1), 5122: ("h", 2), 5123: ("H", 2), 5125: ("I", 4), 5126: ("f", 4)}
WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}


class Gltf:
    """A loaded document with its buffers; `check` raises ValueError naming the first structural fault."""

    def __init__(self, path):
        self.path = path
        self.folder = os.path.dirname(path)
        self.doc = readers.load_json(path)
        self.buffers = []
        for buffer in self.doc.get("buffers", []):
            with open(os.path.join(self.folder, buffer["uri"]), "rb") as f:
                self.buffers.append(f.read())

    def accessor(self, index):
        """The accessor's elements as tuples (after bounds checks)."""
        acc = self.doc["accessors"][index]
        view = self.doc["bufferViews"][acc["bufferView"]]
        code, size = COMPONENTS[acc["componentType"]]
        width = WIDTH[acc["type"]]
        buffer = self.buffers[view["buffer"]]
        view_start = view.get("byteOffset", 0)
        if view_start + view["byteLength"] > len(buffer):
            raise ValueError(f"bufferView {acc['bufferView']} runs past its buffer")
        start = view_start + acc.get("byteOffset", 0)
        stride = view.get("byteStride", size * width)
        end = start + stride * (acc["count"] - 1) + size * width
        if acc["count"] < 1 or end > view_start + view["byteLength"] or start % size:
            raise ValueError(f"accessor {index} does not fit its bufferView")
        return [struct.unpack_from(f"<{width}{code}", buffer, start + i * stride) for i in range(acc["count"])]

    def check(self):
        doc = self.doc
        if doc["asset"]["version"] != "2.0":
            raise ValueError("not glTF 2.0")
        for declared, data in zip(doc.get("buffers", []), self.buffers):
            if declared["byteLength"] != len(data):
                raise ValueError(f"buffer {declared['uri']} is {len(data)} bytes, declared {declared['byteLength']}")
        for index in range(len(doc.get("accessors", []))):
            self.accessor(index)
        for mesh in doc.get("meshes", []):
            for primitive in mesh["primitives"]:
                self._check_primitive(mesh["name"], primitive)
        self._check_nodes()
        for texture in doc.get("textures", []):
            image = doc["images"][texture["source"]]
            with open(os.path.join(self.folder, image["uri"]), "rb") as f:
                readers.decode_png(f.read())

    def _check_primitive(self, name, primitive):
        attributes = primitive["attributes"]
        counts = {key: len(self.accessor(a)) for key, a in attributes.items()}
        if len(set(counts.values())) != 1:
            raise ValueError(f"mesh {name}: attribute counts differ: {counts}")
        positions = self.accessor(attributes["POSITION"])
        acc = self.doc["accessors"][attributes["POSITION"]]
        lows = [min(p[i] for p in positions) for i in range(3)]
        highs = [max(p[i] for p in positions) for i in range(3)]
        if acc.get("min") != lows or acc.get("max") != highs:
            raise ValueError(f"mesh {name}: POSITION min/max do not match the data")
        indices = [i[0] for i in self.accessor(primitive["indices"])]
        if len(indices) % 3 or max(indices) >= len(positions):
            raise ValueError(f"mesh {name}: indices out of range or not whole triangles")
        if not 0 <= primitive["material"] < len(self.doc.get("materials", [])):
            raise ValueError(f"mesh {name}: material out of range")

    def _check_nodes(self):
        nodes = self.doc["nodes"]
        seen = []
        for node in nodes:
            seen += node.get("children", [])
            if "mesh" in node and not 0 <= node["mesh"] < len(self.doc["meshes"]):
                raise ValueError(f"node {node.get('name')}: mesh out of range")
        roots = self.doc["scenes"][self.doc.get("scene", 0)]["nodes"]
        if sorted(seen + roots) != list(range(len(nodes))):
            raise ValueError("nodes do not form a tree under scene 0 (missing, shared or dangling nodes)")

    def node(self, name):
        """The first node with this name, or None."""
        return next((n for n in self.doc["nodes"] if n.get("name") == name), None)

    def world_triangles(self):
        """All triangles of scene 0 in world space, as triples of (x, y, z)."""
        result = []

        def visit(index, parent):
            node = self.doc["nodes"][index]
            matrix = _mul(parent, _trs(node))
            if "mesh" in node:
                for primitive in self.doc["meshes"][node["mesh"]]["primitives"]:
                    points = [_apply(matrix, p) for p in self.accessor(primitive["attributes"]["POSITION"])]
                    flat = [i[0] for i in self.accessor(primitive["indices"])]
                    result.extend(tuple(points[i] for i in flat[k:k + 3]) for k in range(0, len(flat), 3))
            for child in node.get("children", []):
                visit(child, matrix)

        for root in self.doc["scenes"][self.doc.get("scene", 0)]["nodes"]:
            visit(root, _IDENTITY)
        return result


_IDENTITY = [[1.0 if r == c else 0.0 for c in range(4)] for r in range(4)]


def _trs(node):
    tx, ty, tz = node.get("translation", [0.0, 0.0, 0.0])
    x, y, z, w = node.get("rotation", [0.0, 0.0, 0.0, 1.0])
    sx, sy, sz = node.get("scale", [1.0, 1.0, 1.0])
    rot = [[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
           [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
           [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]]
    scale = (sx, sy, sz)
    rows = [[rot[r][c] * scale[c] for c in range(3)] + [t] for r, t in zip(range(3), (tx, ty, tz))]
    return rows + [[0.0, 0.0, 0.0, 1.0]]


def _mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def _apply(m, p):
    return tuple(m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2] + m[r][3] for r in range(3))
