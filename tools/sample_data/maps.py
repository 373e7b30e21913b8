"""The maps/ folder: the lobby, the playable arena, an unfinished map, the benchmark map and the shared
map tables."""

import os

import arena
import bench_map
import jsonout
import lobby
import mapkit
import png
from mapkit import Block

UNFINISHED = "z_test"  # exported without a navigation mesh, so it is not offered for play


def _write_unfinished(maps_dir):
    folder = os.path.join(maps_dir, UNFINISHED)
    mapkit.write_textures(folder)
    floor = Block("Floor", (-4.0, -0.2, -4.0), (4.0, 0.0, 4.0))
    mapkit.visual_scene([("Level", [floor])]).write(os.path.join(folder, "map.gltf"))
    mapkit.write_collision_scene(os.path.join(folder, "collision.gltf"), [floor])
    mapkit.write_json(folder, "colliders.json", [])
    mapkit.write_json(folder, "info.json", {"markers": [mapkit.marker("PlayerSpawnPoint", 0.0, 0.0, 0.0)]})


def scenes():
    """maps/scenes.json: short names and gravity by lower-case map name."""
    return {"arena": {"short": "Arena", "gravity": 9.81},
            "lobby": {"short": "Lobby"},
            UNFINISHED: {"short": "Test", "gravity": 12.0}}


def modes():
    """maps/modes.json: the maps of each mode."""
    return {"TeamFight": [arena.NAME], "Arena": [arena.NAME]}


def postprocess():
    """maps/postprocess.json: the fallback, the lobby's and the arena's profile (spelled in capitals,
    as the installed game names its scenes)."""
    bloom = {"enabled": True, "active": True, "intensity": 2.0, "threshold": 1.1, "diffusion": 7.0}
    grading = {"enabled": True, "active": True, "temperature": 5.0, "hueShift": 0.0, "saturation": 10.0,
               "contrast": 5.0, "brightness": 0.0}
    return {
        "DefaultGraphics": {"Bloom": bloom, "ColorGrading": grading},
        "Menu_Custom": {"Bloom": dict(bloom, intensity=1.0), "ColorGrading": grading,
                        "LensDistortion": {"enabled": False, "active": True, "intensity": 10.0}},
        "Arena": {
            "AmbientOcclusion": {"enabled": True, "active": True},
            "Bloom": bloom,
            "ChromaticAberration": {"enabled": True, "active": True, "intensity": 0.1},
            "ColorGrading": grading,
            "MotionBlur": {"enabled": True, "active": True, "shutterAngle": 180.0, "sampleCount": 8},
            "LensDistortion": {"enabled": True, "active": True, "intensity": 10.0},
        },
    }


def write(out_dir):
    """Writes maps/ and the map previews."""
    maps_dir = os.path.join(out_dir, "maps")
    lobby.write(maps_dir)
    arena.write(maps_dir)
    _write_unfinished(maps_dir)
    bench_map.write(maps_dir)
    jsonout.write_json(os.path.join(maps_dir, "scenes.json"), scenes())
    jsonout.write_json(os.path.join(maps_dir, "modes.json"), modes())
    jsonout.write_json(os.path.join(maps_dir, "postprocess.json"), postprocess())
    png.write_png(os.path.join(out_dir, "previews", arena.NAME + ".png"), 32, 16,
                  png.vertical_gradient(32, 16, (120, 170, 230, 255), (90, 90, 80, 255)))
