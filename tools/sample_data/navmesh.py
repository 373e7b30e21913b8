"""Navigation meshes in the exporter's navmesh.json form, built from walkable regions cut on a grid.

Each grid cell becomes one convex quad on the region that holds its centre. Neighbouring cells are
linked both ways through their shared edge when the two surfaces meet within a step height there.
"""

STEP_HEIGHT = 0.35  # metres a walker climbs without jumping


class Region:
    """A walkable rectangle x0..x1, z0..z1 whose height rises linearly from y0 at z0 to y1 at z1."""

    def __init__(self, x0, x1, z0, z1, y0, y1=None):
        self.x0, self.x1, self.z0, self.z1 = x0, x1, z0, z1
        self.y0 = y0
        self.y1 = y0 if y1 is None else y1

    def holds(self, x, z):
        return self.x0 <= x <= self.x1 and self.z0 <= z <= self.z1

    def height(self, z):
        return self.y0 + (self.y1 - self.y0) * (z - self.z0) / (self.z1 - self.z0)


def _cell_corners(region, x0, x1, z0, z1):
    """Corners of a cell on its region, counter-clockwise seen from above."""
    return [(x, region.height(z), z) for x, z in ((x0, z0), (x0, z1), (x1, z1), (x1, z0))]


def _link(holder_corners, edge, target):
    """A link from a polygon to `target` through the holder's own edge (two corner indices)."""
    a, b = (holder_corners[i] for i in edge)
    return [target, list(a), list(b)]


def build_navmesh(x_cuts, z_cuts, regions):
    """navmesh.json value for the cells of the cut lines; a cell on no region is not walkable.

    Regions earlier in the list win where regions overlap.
    """
    verts, vert_index, polys, corners, cell_poly = [], {}, [], [], {}
    for i in range(len(x_cuts) - 1):
        for j in range(len(z_cuts) - 1):
            x0, x1, z0, z1 = x_cuts[i], x_cuts[i + 1], z_cuts[j], z_cuts[j + 1]
            region = next((r for r in regions if r.holds((x0 + x1) / 2, (z0 + z1) / 2)), None)
            if region is None:
                continue
            cell = _cell_corners(region, x0, x1, z0, z1)
            poly = []
            for point in cell:
                if point not in vert_index:
                    vert_index[point] = len(verts)
                    verts.append(list(point))
                poly.append(vert_index[point])
            cell_poly[(i, j)] = len(polys)
            polys.append(poly)
            corners.append(cell)
    links = [[] for _ in polys]
    # Corner order is (x0,z0), (x0,z1), (x1,z1), (x1,z0): the +x edge is corners 2-3, the +z edge 1-2.
    for (i, j), p in sorted(cell_poly.items()):
        for neighbour, mine, theirs in (((i + 1, j), (2, 3), (1, 0)), ((i, j + 1), (1, 2), (0, 3))):
            q = cell_poly.get(neighbour)
            if q is None:
                continue
            if all(abs(corners[p][m][1] - corners[q][t][1]) <= STEP_HEIGHT for m, t in zip(mine, theirs)):
                links[p].append(_link(corners[p], mine, q))
                links[q].append(_link(corners[q], theirs, p))
    return {"verts": verts, "polys": polys, "links": links}
