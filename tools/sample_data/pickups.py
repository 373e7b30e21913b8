"""pickups/: the pickup models, one node per kind, and the pickup sounds of the kinds the game places."""

import os

import wav
from gltf import Gltf
from shapes import Geometry

RATE = 22050
# Node name -> (colour, half size); "armor" is a kind the game never places, its node stays hidden.
KINDS = {
    "health": ((0.9, 0.15, 0.15, 1.0), (0.3, 0.3, 0.3)),
    "ammo": ((0.85, 0.75, 0.2, 1.0), (0.35, 0.2, 0.25)),
    "Coin": ((1.0, 0.8, 0.1, 1.0), (0.3, 0.3, 0.05)),
    "armor": ((0.5, 0.55, 0.6, 1.0), (0.3, 0.35, 0.2)),
}
SOUND_SLOTS = (0, 1, 17)  # ammo, health, coin


def write(out_dir):
    """Writes pickups/pickups.gltf (a box per kind node, standing 0.5 m above the spot) and the sounds."""
    folder = os.path.join(out_dir, "pickups")
    doc = Gltf()
    for name, (color, half) in KINDS.items():
        geometry = Geometry(uv_scale=1.0)
        geometry.box(tuple(-h for h in half), half)
        material = doc.material(name, color=color)
        doc.node(name, mesh=doc.mesh(name, geometry, material), translation=(0.0, 0.5, 0.0))
    doc.write(os.path.join(folder, "pickups.gltf"))
    for slot in SOUND_SLOTS:
        pitch = 600.0 + 50.0 * slot
        wav.write_wav(os.path.join(folder, "sounds", f"{slot}.wav"), wav.tone(pitch, pitch * 1.5, 0.15, RATE), RATE)
