"""The lobby map "lobby": a small stage with the character's spot, its cameras and its music."""

import os

import mapkit
import wav
from mapkit import Block, marker
from navmesh import Region, build_navmesh

NAME = "lobby"
CHARACTER_SPOT = "MainMenu_Pers_MainMenu"  # where the lobby character stands
MUSIC_RATE = 22050

STAGE = Block("Stage", (-3.0, -0.2, -3.0), (3.0, 0.0, 3.0))
BACKDROP = Block("Backdrop", (-3.0, 0.0, -3.5), (3.0, 3.0, -3.0))


def info():
    """info.json value: the map description plus the lobby cameras."""
    return {
        "skybox": None,
        "render": {"ambient_mode": 1, "ambient_sky": [0.5, 0.5, 0.55], "fog": False},
        "lights": [{"name": "KeyLight", "type": 1, "color": [1.0, 1.0, 1.0], "intensity": 1.0,
                    "direction": [0.3, -0.7, -0.6]}],
        "lightmap_scale": 1.0,
        "markers": [marker("PlayerSpawnPoint", 0.0, 0.0, 0.0)],
        "cameras": [{"position": [0.0, 1.5, 4.0], "forward": [0.0, -0.1, -1.0], "up": [0.0, 1.0, 0.0],
                     "fov": 40.0}],
    }


def music():
    """A calm two-note loop, a few seconds long."""
    return (wav.tone(220.0, 220.0, 1.0, MUSIC_RATE, 0.3) + wav.tone(277.2, 277.2, 1.0, MUSIC_RATE, 0.3)) * 2


def write(maps_dir):
    """Writes maps/lobby/. It is complete like a playable map; its name alone keeps it off the map list."""
    folder = os.path.join(maps_dir, NAME)
    mapkit.write_textures(folder)
    doc = mapkit.visual_scene([("Stage", [STAGE, BACKDROP])], extra_nodes=[(CHARACTER_SPOT, (0.0, 0.0, 0.0))])
    doc.write(os.path.join(folder, "map.gltf"))
    mapkit.write_json(folder, "navmesh.json", build_navmesh([-3.0, 0.0, 3.0], [-3.0, 0.0, 3.0],
                                                            [Region(-3.0, 3.0, -3.0, 3.0, 0.0)]))
    mapkit.write_json(folder, "info.json", info())
    wav.write_wav(os.path.join(folder, "sounds", "music.wav"), music(), MUSIC_RATE)
