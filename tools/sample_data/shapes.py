"""Triangle geometry for the synthetic models: convex polygons, boxes and ramps with normals and UVs."""

import math


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def _normalize(v):
    length = math.sqrt(_dot(v, v))
    if length == 0.0:
        raise ValueError("degenerate polygon")
    return (v[0] / length, v[1] / length, v[2] / length)


class Geometry:
    """Flat-shaded triangles: positions, normals, texture coordinates (world-planar, `uv_scale` per metre)."""

    def __init__(self, uv_scale=0.5):
        self.positions = []
        self.normals = []
        self.uvs = []
        self.indices = []
        self.uv_scale = uv_scale

    def polygon(self, points, outward):
        """Adds a planar convex polygon, wound counter-clockwise seen from the `outward` side."""
        points = [p for i, p in enumerate(points) if p != points[i - 1]]
        if len(points) < 3:
            return
        normal = _normalize(_cross(_sub(points[1], points[0]), _sub(points[2], points[0])))
        if _dot(normal, outward) < 0.0:
            points = points[::-1]
            normal = (-normal[0], -normal[1], -normal[2])
        axis = max(range(3), key=lambda i: abs(normal[i]))
        u_axis, v_axis = [i for i in range(3) if i != axis]
        base = len(self.positions)
        for p in points:
            self.positions.append(p)
            self.normals.append(normal)
            self.uvs.append((p[u_axis] * self.uv_scale, p[v_axis] * self.uv_scale))
        for i in range(1, len(points) - 1):
            self.indices += [base, base + i, base + i + 1]

    def box(self, lo, hi):
        """Adds the six faces of the axis-aligned box from corner lo to corner hi."""
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        self.polygon([(x0, y1, z0), (x1, y1, z0), (x1, y1, z1), (x0, y1, z1)], (0, 1, 0))
        self.polygon([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0))
        self.polygon([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1, 0, 0))
        self.polygon([(x0, y0, z0), (x0, y1, z0), (x0, y1, z1), (x0, y0, z1)], (-1, 0, 0))
        self.polygon([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1))
        self.polygon([(x0, y0, z0), (x1, y0, z0), (x1, y1, z0), (x0, y1, z0)], (0, 0, -1))

    def ramp(self, x0, x1, z0, z1, base, y0, y1):
        """Adds a solid wedge over x0..x1, z0..z1 whose top rises from y0 at z0 to y1 at z1 above `base`."""
        top = [(x0, y0, z0), (x1, y0, z0), (x1, y1, z1), (x0, y1, z1)]
        self.polygon(top, (0, 1, 0))
        self.polygon([(x0, base, z0), (x1, base, z0), (x1, base, z1), (x0, base, z1)], (0, -1, 0))
        self.polygon([(x0, base, z1), (x1, base, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1))
        self.polygon([(x0, base, z0), (x1, base, z0), (x1, y0, z0), (x0, y0, z0)], (0, 0, -1))
        self.polygon([(x1, base, z0), (x1, base, z1), (x1, y1, z1), (x1, y0, z0)], (1, 0, 0))
        self.polygon([(x0, base, z0), (x0, base, z1), (x0, y1, z1), (x0, y0, z0)], (-1, 0, 0))

    def lightmap_uvs(self):
        """Second UV set: the first one rescaled into the unit square (a stand-in for a baked unwrap)."""
        us = [uv[0] for uv in self.uvs]
        vs = [uv[1] for uv in self.uvs]
        du = max(max(us) - min(us), 1e-6)
        dv = max(max(vs) - min(vs), 1e-6)
        return [((u - min(us)) / du, (v - min(vs)) / dv) for u, v in self.uvs]
