"""weapons/<weapon>/: a small box gun model with its Idle, Walk, Shoot and Reload clips, its info.json,
shot and reload sounds and a shop icon."""

import math
import os

import effects
import jsonout
import png
import wav
from gltf import Gltf
from shapes import Geometry

RATE = 22050
MUZZLE_Z = 0.45  # metres in front of the grip
CLIPS = ("Idle", "Walk", "Shoot", "Reload")  # the order of the model's animations
REST = (0.0, 0.0, 0.0)
LEVEL = (0.0, 0.0, 0.0, 1.0)


def _pitch(degrees):
    """The rotation by `degrees` about the X axis, as (x, y, z, w)."""
    half = math.radians(degrees) / 2
    return (math.sin(half), 0.0, 0.0, math.cos(half))


def _clip_lengths(weapon):
    """Clip name -> length in seconds; the Shoot and Reload lengths set the fire interval and the reload time."""
    return {"Idle": 2.0, "Walk": 0.8, "Shoot": 0.15 if weapon.get("ammoInClip", 0) >= 20 else 0.4, "Reload": 1.2}


def _tracks(clip, length, node):
    """The keyframes of one clip on `node`: each starts and ends in the rest pose, so the loops are seamless."""
    def keys(*fractions):
        return [length * f for f in fractions]
    if clip == "Idle":  # a slow breath
        return [(node, "translation", keys(0, 0.5, 1), [REST, (0.0, -0.005, 0.0), REST])]
    if clip == "Walk":  # a bob on each step and a sway from side to side
        return [(node, "translation", keys(0, 0.25, 0.5, 0.75, 1),
                 [REST, (0.01, -0.015, 0.0), REST, (-0.01, -0.015, 0.0), REST])]
    if clip == "Shoot":  # kicks back and up, then settles
        return [(node, "translation", keys(0, 0.2, 1), [REST, (0.0, 0.0, -0.04), REST]),
                (node, "rotation", keys(0, 0.2, 1), [LEVEL, _pitch(-6.0), LEVEL])]
    # Reload: dips and tilts away, holds while the clip is changed, comes back
    return [(node, "translation", keys(0, 0.25, 0.75, 1), [REST, (0.0, -0.12, 0.0), (0.0, -0.12, 0.0), REST]),
            (node, "rotation", keys(0, 0.25, 0.75, 1), [LEVEL, _pitch(25.0), _pitch(25.0), LEVEL])]


def _model(name, double_flash, lengths):
    """weapon.gltf: "<name>_inner" holding the gun and arm meshes, the bullet spawn and the flash points
    (each a muzzle flash with its spark emitter); the clips move "<name>_inner"."""
    doc = Gltf()
    metal = doc.material("Metal", texture=doc.texture("icon.png"))
    skin = doc.material("Arms", color=(0.85, 0.65, 0.5, 1.0))
    gun, arms = Geometry(), Geometry()
    gun.box((-0.04, -0.06, -0.1), (0.04, 0.04, MUZZLE_Z))
    arms.box((-0.06, -0.2, -0.35), (0.06, -0.08, -0.05))
    inner = doc.node(name + "_inner")
    doc.node("Gun", mesh=doc.mesh("Gun", gun, metal), parent=inner)
    doc.node("Arms_Mesh", mesh=doc.mesh("Arms_Mesh", arms, skin), parent=inner)
    doc.node("BulletSpawnPoint", translation=(0.0, 0.0, MUZZLE_Z), parent=inner)
    sides = (-0.03, 0.03) if double_flash else (0.0,)
    for x in sides:
        doc.node("GunFlash", translation=(x, 0.0, MUZZLE_Z + 0.02), extras=effects.muzzle_flash_extras(),
                 parent=inner)
    for clip in CLIPS:
        doc.animation(clip, _tracks(clip, lengths[clip], inner))
    return doc


def _info(weapon):
    """info.json: the model's clips in animation order and their lengths."""
    sounds = {"shoot": "shoot.wav", "reload": "reload.wav", "empty": "empty.wav"}
    if weapon.get("isZooming"):
        sounds.update({"zoomIn": "zoom_in.wav", "zoomOut": "zoom_out.wav"})
    info = {"clips": list(CLIPS), "sounds": sounds, "animations": _clip_lengths(weapon), "shot_sides": {}}
    if weapon.get("isDoubleShot"):
        info["shot_sides"] = {"Shoot1": "left", "Shoot2": "right"}
    return info


def write(out_dir, weapons):
    """Writes one folder per weapon of the weapons table (name -> record)."""
    for number, (name, weapon) in enumerate(sorted(weapons.items())):
        folder = os.path.join(out_dir, "weapons", name)
        hue = (60 + 37 * number % 180, 90 + 53 * number % 150, 120 + 29 * number % 120, 255)
        png.write_png(os.path.join(folder, "icon.png"), 16, 8, png.checker(16, 8, 4, hue, (40, 40, 40, 255)))
        effects.write_flash_texture(folder)
        _model(name, bool(weapon.get("isDoubleShot")), _clip_lengths(weapon)).write(os.path.join(folder, "weapon.gltf"))
        jsonout.write_json(os.path.join(folder, "info.json"), _info(weapon))
        wav.write_wav(os.path.join(folder, "shoot.wav"), wav.tone(900.0 - 20 * number, 200.0, 0.1, RATE), RATE)
        wav.write_wav(os.path.join(folder, "reload.wav"), wav.tone(500.0, 700.0, 0.3, RATE, 0.3), RATE)
        wav.write_wav(os.path.join(folder, "empty.wav"), wav.tone(1500.0, 1400.0, 0.03, RATE), RATE)
        if weapon.get("isZooming"):
            wav.write_wav(os.path.join(folder, "zoom_in.wav"), wav.tone(600.0, 900.0, 0.08, RATE), RATE)
            wav.write_wav(os.path.join(folder, "zoom_out.wav"), wav.tone(900.0, 600.0, 0.08, RATE), RATE)


def write_rocket(out_dir, name):
    """rockets/<name>/rocket.gltf: a short grey body with a red tip, pointing along -Z."""
    doc = Gltf()
    body, tip = Geometry(), Geometry()
    body.box((-0.05, -0.05, -0.2), (0.05, 0.05, 0.25))
    tip.box((-0.03, -0.03, -0.3), (0.03, 0.03, -0.2))
    root = doc.node(name)
    doc.node("Body", mesh=doc.mesh("Body", body, doc.material("Steel", color=(0.6, 0.6, 0.65, 1.0))), parent=root)
    doc.node("Tip", mesh=doc.mesh("Tip", tip, doc.material("Paint", color=(0.8, 0.1, 0.1, 1.0))), parent=root)
    doc.write(os.path.join(out_dir, "rockets", name, "rocket.gltf"))
