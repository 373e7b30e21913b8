"""The playable map "arena": a walled floor with a low step, a ramp up to a platform, a high ledge and a
trampoline box beside it; in the south, a 0.4 m step that a walker climbs without jumping, a 0.8 m ledge
that only a jump reaches, and a low ceiling that a jump under it runs into. Below the floor lie a kill
volume and, deeper, a deadly slab. Its navigation mesh follows the same numbers as its geometry, so bots
can walk everything but the ledges, which only a jump reaches.
"""

import os
import struct

import effects
import mapkit
from mapkit import Block, collider, marker
from navmesh import Region, build_navmesh
from shapes import Geometry

NAME = "arena"
HALF = 10.0          # the floor spans -HALF..HALF in x and z
WALL_HEIGHT = 3.0
WALL_THICKNESS = 0.5

STEP = Block("Step", (2.0, 0.0, -6.0), (6.0, 0.3, -2.0))
RAMP = Block("Ramp", (-8.0, 0.0, 2.0), (-4.0, 1.0, 6.0), ramp=True)
PLATFORM = Block("Platform", (-8.0, 0.0, 6.0), (-4.0, 1.0, HALF))
LEDGE = Block("Ledge", (6.0, 0.0, 6.0), (HALF, 1.2, HALF))
TRAMPOLINE = Block("Trampoline", (4.0, 0.0, 4.0), (6.0, 0.5, 6.0))
FLOOR = Block("Floor", (-HALF, -0.2, -HALF), (HALF, 0.0, HALF))
# East of the player's spawn point: walking east from it climbs this step.
TALL_STEP = Block("TallStep", (6.0, 0.0, -HALF), (HALF, 0.4, -6.0))
LOW_LEDGE = Block("LowLedge", (-HALF, 0.0, -6.0), (-8.0, 0.8, -2.0))
# 2.2 m above the floor: a standing body (1.8 m) fits below it, a jump does not.
LOW_CEILING = Block("LowCeiling", (-8.0, 2.2, -6.0), (-4.0, 2.5, -2.0))


def _walls():
    outer, h = HALF + WALL_THICKNESS, WALL_HEIGHT
    return [Block("Wall_North", (-outer, 0.0, HALF), (outer, h, outer)),
            Block("Wall_South", (-outer, 0.0, -outer), (outer, h, -HALF)),
            Block("Wall_East", (HALF, 0.0, -HALF), (outer, h, HALF)),
            Block("Wall_West", (-outer, 0.0, -HALF), (-HALF, h, HALF))]


SOLIDS = [FLOOR, STEP, RAMP, PLATFORM, LEDGE, TALL_STEP, LOW_LEDGE, LOW_CEILING] + _walls()


def _top(block):
    """The walkable top of a block as a navigation region."""
    if block.ramp:
        return Region(block.lo[0], block.hi[0], block.lo[2], block.hi[2], block.lo[1], block.hi[1])
    return Region(block.lo[0], block.hi[0], block.lo[2], block.hi[2], block.hi[1])


def navmesh():
    """navmesh.json value: one quad per grid cell; the trampoline top is included as the exporter bakes it."""
    x_cuts = [-HALF, -8.0, -4.0, 2.0, 4.0, 6.0, HALF]
    z_cuts = [-HALF, -6.0, -2.0, 2.0, 4.0, 6.0, HALF]
    regions = [_top(b) for b in (TRAMPOLINE, LEDGE, PLATFORM, RAMP, STEP, TALL_STEP, LOW_LEDGE, FLOOR)]
    return build_navmesh(x_cuts, z_cuts, regions)


def colliders():
    """colliders.json value: the trampoline, kill volumes, a pipe inside the north wall, a bonus sphere."""
    centre = [(a + b) / 2 for a, b in zip(TRAMPOLINE.lo, TRAMPOLINE.hi)]
    size = [b - a for a, b in zip(TRAMPOLINE.lo, TRAMPOLINE.hi)]
    return [
        collider("Trampoline", "box", mapkit.translation_matrix(*centre), size=size, tag="Trampoline"),
        collider("DeadZone", "box", mapkit.translation_matrix(0.0, -10.0, 0.0), trigger=True,
                 size=[60.0, 2.0, 60.0]),
        # Exported mirrored (negative x scale), as the installed game's level has it.
        collider("DeadColl_Abyss", "box", mapkit.translation_matrix(0.0, -30.0, 0.0, scale=(-1.0, 1.0, 1.0)),
                 size=[80.0, 1.0, 80.0]),
        collider("Pipe", "capsule", mapkit.translation_matrix(0.0, 2.5, HALF + WALL_THICKNESS / 2),
                 radius=0.2, height=6.0, direction=0),
        collider("BonusArea", "sphere", mapkit.translation_matrix(0.0, 1.0, 0.0), trigger=True, radius=1.0),
    ]


def info():
    """info.json value (the map description)."""
    return {
        "skybox": {"png": mapkit.SKY, "tint": [1.0, 1.0, 1.0], "rotation": 0.0},
        "render": {"ambient_mode": 0, "ambient_sky": [0.45, 0.5, 0.6], "ambient_intensity": 1.0,
                   "fog": True, "fog_color": [0.6, 0.7, 0.8], "fog_mode": 3, "fog_start": None,
                   "fog_end": None, "fog_density": 0.01},
        "lights": [
            {"name": "Sun", "type": 1, "color": [1.0, 0.96, 0.9], "intensity": 1.2,
             "direction": [-0.4, -0.8, -0.45], "position": [0.0, 10.0, 0.0], "range": 10.0,
             "spot_angle": None, "baked": 4},
            {"name": "Lamp", "type": 2, "color": [1.0, 0.8, 0.5], "intensity": 2.0,
             "direction": [0.0, -1.0, 0.0], "position": [-6.0, 3.0, 8.0], "range": 8.0,
             "spot_angle": None, "baked": 0},
            {"name": "Spot", "type": 0, "color": [0.7, 0.8, 1.0], "intensity": 3.0,
             "direction": [0.0, -1.0, 0.0], "position": [4.0, 2.8, -4.0], "range": 6.0,
             "spot_angle": 45.0, "baked": 0},
        ],
        "lightmap_scale": 1.0,
        "markers": [
            marker("PlayerSpawnPoint", 0.0, 0.0, -8.0),
            marker("EnemyCreationZone1", -6.0, 0.0, -8.0),
            marker("EnemyCreationZone2", 0.0, 0.0, 8.0),
            marker("BonusCreationZone1", 0.0, 0.0, 0.0),
            marker("BonusCreationZone2", 2.0, 0.0, 2.0),
            marker("MultyPlayerCreateZoneCommand1_1", -8.0, 0.0, -8.0),
            marker("MultyPlayerCreateZoneCommand2_1", 8.0, 0.0, 0.0),
        ],
    }


def _sky_plane(doc):
    """A scrolling cloud layer above the arena, drawn as a sky material."""
    geometry = Geometry(uv_scale=0.05)
    y = 25.0
    geometry.polygon([(-30.0, y, -30.0), (30.0, y, -30.0), (30.0, y, 30.0), (-30.0, y, 30.0)], (0, -1, 0))
    material = doc.material("Clouds", texture=doc.texture(mapkit.GROUND_TEXTURE), double_sided=True,
                            extras={"sky": {"mult": 1.0, "scroll": [0.1, 0.0], "fog": False}})
    doc.node("SkyPlane", mesh=doc.mesh("SkyPlane", geometry, material))


def _torch(doc):
    """A flame on the platform under the lamp, looping from the start of the map."""
    doc.node("Torch_Fire", translation=(-6.0, 1.2, 8.0), rotation=(-0.7071068, 0.0, 0.0, 0.7071068),
             extras=effects.torch_extras())


PROBE_COUNTS = (3, 2, 3)
PROBE_MIN = (-HALF, 0.5, -HALF)
PROBE_MAX = (HALF, WALL_HEIGHT, HALF)


def probes_bin():
    """probes.bin: an ambient cube per probe as RGBA16F texels in a (nx, 2*ny, 3*nz) volume, x fastest.
    Light comes warm from above and cool from below, a little brighter towards +x."""
    nx, ny, nz = PROBE_COUNTS
    out = bytearray()
    for z in range(3 * nz):
        axis = z // nz
        for y in range(2 * ny):
            negative = y >= ny
            for x in range(nx):
                bright = 0.3 + 0.2 * x / max(nx - 1, 1)
                if axis == 1:
                    colour = (0.25, 0.3, 0.45) if negative else (1.0, 0.9, 0.7)
                else:
                    colour = (0.6, 0.6, 0.6)
                out += struct.pack("<4e", *(c * bright for c in colour), 1.0)
    return bytes(out)


def write_probes(folder):
    """probes.json and probes.bin of the arena's probe grid."""
    mapkit.write_json(folder, "probes.json",
                      {"resolution": list(PROBE_COUNTS), "min": list(PROBE_MIN), "max": list(PROBE_MAX)})
    with open(os.path.join(folder, "probes.bin"), "wb") as f:
        f.write(probes_bin())


def write(maps_dir):
    """Writes maps/arena/."""
    folder = os.path.join(maps_dir, NAME)
    mapkit.write_textures(folder)
    effects.write_fire_texture(folder)
    groups = [("Level", [FLOOR, STEP, RAMP, PLATFORM, LEDGE, TRAMPOLINE, TALL_STEP, LOW_LEDGE, LOW_CEILING]),
              ("Walls", _walls())]
    doc = mapkit.visual_scene(groups)
    _sky_plane(doc)
    _torch(doc)
    doc.write(os.path.join(folder, "map.gltf"))
    mapkit.write_collision_scene(os.path.join(folder, "collision.gltf"), SOLIDS)
    mapkit.write_json(folder, "colliders.json", colliders())
    mapkit.write_json(folder, "navmesh.json", navmesh())
    mapkit.write_json(folder, "info.json", info())
    write_probes(folder)
