"""The maps folder: which maps are playable, the shared tables, and a navigation mesh that matches the
collision geometry of its map."""

import os
import unittest

import fixture
import readers
from gltf_check import Gltf

EPS = 1e-4
CLEARANCE = 1.8  # free height a walker needs above a walkable polygon


def _outline_holds(poly, x, z):
    """Whether (x, z) lies inside the convex outline (either winding, boundary included)."""
    signs = set()
    for k in range(len(poly)):
        a, b = poly[k], poly[(k + 1) % len(poly)]
        s = (z - a[2]) * (b[0] - a[0]) - (x - a[0]) * (b[2] - a[2])
        if abs(s) >= 1e-6:
            signs.add(s > 0)
    return len(signs) <= 1


def _heights_at(triangles, x, z):
    """Heights where the vertical line through (x, z) meets the triangles (boundary included)."""
    heights = []
    for a, b, c in triangles:
        det = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2])
        if abs(det) < 1e-12:
            continue  # vertical triangle
        l1 = ((b[2] - c[2]) * (x - c[0]) + (c[0] - b[0]) * (z - c[2])) / det
        l2 = ((c[2] - a[2]) * (x - c[0]) + (a[0] - c[0]) * (z - c[2])) / det
        l3 = 1.0 - l1 - l2
        if min(l1, l2, l3) >= -EPS:
            heights.append(l1 * a[1] + l2 * b[1] + l3 * c[1])
    return heights


def _box_tops_and_bottoms(colliders, x, z):
    """Top and bottom heights of the solid axis-aligned collider boxes over (x, z)."""
    heights = []
    for c in colliders:
        if c["kind"] != "box" or c["trigger"]:
            continue
        w = c["world"]
        half = [abs(w[i * 5]) * abs(c["size"][i]) / 2 for i in range(3)]  # diagonal world matrices only
        centre = [w[12 + i] + c["center"][i] for i in range(3)]
        if abs(x - centre[0]) <= half[0] + EPS and abs(z - centre[2]) <= half[2] + EPS:
            heights += [centre[1] + half[1], centre[1] - half[1]]
    return heights


class MapsTest(unittest.TestCase):
    def setUp(self):
        self.root = fixture.sample_data()
        self.maps = os.path.join(self.root, "maps")

    def load(self, *parts):
        return readers.load_json(os.path.join(self.maps, *parts))

    def test_map_set_covers_playable_lobby_and_unfinished_folders(self):
        folders = sorted(e for e in os.listdir(self.maps) if os.path.isdir(os.path.join(self.maps, e)))
        complete = [f for f in folders if all(os.path.exists(os.path.join(self.maps, f, n))
                                              for n in ("map.gltf", "navmesh.json"))]
        self.assertIn("lobby", complete)  # complete, yet never offered: its name marks the lobby
        self.assertEqual([f for f in complete if not f.startswith("lobby")], ["arena"])
        self.assertTrue([f for f in folders if f not in complete], "no unfinished map folder")
        lobby = Gltf(os.path.join(self.maps, "lobby", "map.gltf"))
        self.assertIsNotNone(lobby.node("MainMenu_Pers_MainMenu"))
        self.assertTrue(os.path.isfile(os.path.join(self.maps, "lobby", "sounds", "music.wav")))
        self.assertTrue(self.load("lobby", "info.json")["cameras"])

    def test_tables_name_existing_maps(self):
        for name, entry in self.load("scenes.json").items():
            self.assertEqual(name, name.lower())
            self.assertTrue(entry["short"])
            self.assertTrue(os.path.isdir(os.path.join(self.maps, name)), name)
        for mode, names in self.load("modes.json").items():
            for name in names:
                self.assertTrue(os.path.isfile(os.path.join(self.maps, name, "navmesh.json")), (mode, name))
        profiles = self.load("postprocess.json")
        self.assertIn("DefaultGraphics", profiles)
        self.assertIn("Menu_Custom", profiles)

    def test_map_files_reference_files_in_their_folder(self):
        for name in ("arena", "lobby", "z_test"):
            folder = os.path.join(self.maps, name)
            info = self.load(name, "info.json")
            if info.get("skybox"):
                self.assertTrue(os.path.isfile(os.path.join(folder, info["skybox"]["png"])))
            doc = Gltf(os.path.join(folder, "map.gltf")).doc
            for node in doc["nodes"]:
                if "lightmap" in node.get("extras", {}):
                    self.assertTrue(os.path.isfile(os.path.join(folder, node["extras"]["lightmap"])))
                    # The lightmap lights the node's own mesh, whose primitives spawn as its direct children.
                    self.assertIn("mesh", node)

    def test_probe_file_matches_its_grid(self):
        grid = self.load("arena", "probes.json")
        nx, ny, nz = grid["resolution"]
        self.assertTrue(all(n > 0 for n in (nx, ny, nz)))
        self.assertTrue(all(lo < hi for lo, hi in zip(grid["min"], grid["max"])))
        size = os.path.getsize(os.path.join(self.maps, "arena", "probes.bin"))
        self.assertEqual(size, nx * ny * nz * 48)

    def test_navmesh_is_consistent(self):
        nav = self.load("arena", "navmesh.json")
        verts, polys, links = nav["verts"], nav["polys"], nav["links"]
        self.assertEqual(len(polys), len(links))
        for p, poly in enumerate(polys):
            self.assertTrue(all(0 <= i < len(verts) for i in poly))
            outline = [verts[i] for i in poly]
            cross = [(b[0] - a[0]) * (c[2] - b[2]) - (b[2] - a[2]) * (c[0] - b[0])
                     for a, b, c in zip(outline, outline[1:] + outline[:1], outline[2:] + outline[:2])]
            self.assertTrue(all(x > 0 for x in cross) or all(x < 0 for x in cross), f"polygon {p} not convex")
            edges = {frozenset(map(tuple, (outline[k], outline[(k + 1) % len(outline)])))
                     for k in range(len(outline))}
            for to, a, b in links[p]:
                self.assertIn(frozenset((tuple(a), tuple(b))), edges, f"portal of {p} is not its edge")
                back = [l for l in links[to] if l[0] == p]
                self.assertEqual(len(back), 1, f"link {p}->{to} has no way back")
                mid = [(a[i] + b[i]) / 2 for i in (0, 2)]
                back_mid = [(back[0][1][i] + back[0][2][i]) / 2 for i in (0, 2)]
                self.assertEqual(mid, back_mid, f"{p} and {to} disagree on their shared edge")

    def test_navmesh_lies_on_walkable_geometry(self):
        nav = self.load("arena", "navmesh.json")
        triangles = Gltf(os.path.join(self.maps, "arena", "collision.gltf")).world_triangles()
        colliders = self.load("arena", "colliders.json")
        for p, poly in enumerate(nav["polys"]):
            outline = [nav["verts"][i] for i in poly]
            centre = [sum(v[i] for v in outline) / len(outline) for i in range(3)]
            # The centre and points just inside each corner must rest on a surface at their own height.
            probes = [centre] + [[v[i] + (centre[i] - v[i]) * 0.01 for i in range(3)] for v in outline]
            for x, y, z in probes:
                surfaces = _heights_at(triangles, x, z) + _box_tops_and_bottoms(colliders, x, z)
                below = [h for h in surfaces if h <= y + EPS]
                self.assertTrue(below and abs(max(below) - y) < 1e-3, f"polygon {p} floats at {(x, y, z)}")
                above = [h for h in surfaces if h > y + EPS]
                self.assertTrue(not above or min(above) - y >= CLEARANCE, f"polygon {p} is buried at {(x, y, z)}")

    def test_trampoline_and_ledge_exercise_jumps(self):
        nav = self.load("arena", "navmesh.json")
        colliders = self.load("arena", "colliders.json")
        trampolines = [c for c in colliders if c["tag"] == "Trampoline" and c["kind"] == "box"]
        self.assertEqual(len(trampolines), 1)
        centres = [[sum(nav["verts"][i][k] for i in poly) / len(poly) for k in range(3)] for poly in nav["polys"]]
        w, size = trampolines[0]["world"], trampolines[0]["size"]
        on_top = [c for c in centres if all(abs(c[k] - w[12 + k]) <= size[k] / 2 + 1.5 for k in range(3))]
        self.assertTrue(on_top, "no navmesh polygon on the trampoline for the loader to cut out")
        parts = self._parts(nav)
        self.assertGreater(len(set(parts)), 1, "a single part leaves the jump links nothing to join")

    def _parts(self, nav):
        part = [None] * len(nav["polys"])
        for seed in range(len(part)):
            if part[seed] is None:
                part[seed], stack = seed, [seed]
                while stack:
                    for to, _, _ in nav["links"][stack.pop()]:
                        if part[to] is None:
                            part[to] = seed
                            stack.append(to)
        return part

    def test_spawn_markers_stand_on_the_navmesh(self):
        nav = self.load("arena", "navmesh.json")
        info = self.load("arena", "info.json")
        with open(os.path.join(self.maps, "arena", "info.json"), encoding="utf-8") as f:
            text = f.read()
        self.assertIn("MultyPlayerCreateZoneCommand1", text)  # marks the map as fit for team fights
        self.assertIn("MultyPlayerCreateZoneCommand2", text)
        for m in info["markers"]:
            x, y, z = m["position"]
            held = [poly for poly in nav["polys"]
                    if _outline_holds([nav["verts"][i] for i in poly], x, z)
                    and abs(sum(nav["verts"][i][1] for i in poly) / len(poly) - y) < 0.5]
            self.assertTrue(held, f"marker {m['name']} is off the navmesh")


if __name__ == "__main__":
    unittest.main()
