"""characters/player_body/anims.json: the body animation of the team bots. The controller (under
"_controller") has a base layer (Idle, a Walk state blending five clips by the direction of motion,
Jump) and an additive layer of three hit reactions; the clips turn the seven-bone chain from the
root bone to the head and move the pelvis, which rests PELVIS_HEIGHT above the root."""

import math
import os

import jsonout

FPS = 15
CHAIN = ["royale_player_root_bone", "rp_pelvis_bone", "rp_spine_00", "rp_spine_01", "rp_spine_02", "rp_spine_03",
         "rp_head_bone"]
PATHS = ["/".join(CHAIN[:i + 1]) for i in range(len(CHAIN))]
PELVIS, SPINE, HEAD = 1, (2, 3, 4, 5), 6
PELVIS_HEIGHT = 0.95

# The Walk blend: the centre plays Idle, the others walk towards +y, -y, -x and +x of body space.
WALK = [("Idle", (0, 0)), ("WalkForward", (0, 1)), ("WalkBack", (0, -1)), ("WalkLeft", (-1, 0)),
        ("WalkRight", (1, 0))]
HITS = ["TakeDamage", "TakeDamage2", "TakeDamage3"]


def _round(values):
    return [round(v, 5) for v in values]


def _turn(axis, angle):
    """Quaternion x, y, z, w of a turn by angle (radians) about a unit axis."""
    s = math.sin(angle / 2)
    return _round([axis[0] * s, axis[1] * s, axis[2] * s, math.cos(angle / 2)])


def _track(bone, length, rotation=None, translation=None):
    """One track sampled at FPS over length seconds; rotation(t) gives (axis, angle), translation(t)
    a point."""
    frames = [k / FPS for k in range(int(round(length * FPS)) + 1)]
    track = {"path": PATHS[bone]}
    if rotation:
        track["rotation"] = [_turn(*rotation(t)) for t in frames]
    if translation:
        track["translation"] = [_round(translation(t)) for t in frames]
    return track


def _idle():
    breathe = lambda t: math.sin(2 * math.pi * t / 2.0)
    tracks = [_track(b, 2.0, rotation=lambda t, b=b: ((1, 0, 0), 0.02 * breathe(t) * (b - 1))) for b in SPINE]
    tracks.append(_track(HEAD, 2.0, rotation=lambda t: ((0, 1, 0), 0.05 * breathe(t))))
    return {"length": 2.0, "fps": FPS, "tracks": tracks}


def _walk(direction):
    """One second of walking: the pelvis bobs twice, the spine twists once and leans along the way."""
    dx, dy = direction
    lean_axis = (dy, 0, -dx)

    def bob(t):
        return [0.0, PELVIS_HEIGHT + 0.03 * math.cos(4 * math.pi * t), 0.0]

    tracks = [_track(PELVIS, 1.0, rotation=lambda t: ((0, 1, 0), 0.12 * math.sin(2 * math.pi * t)), translation=bob)]
    for b in SPINE:
        tracks.append(_track(b, 1.0, rotation=lambda t, b=b: (lean_axis, 0.04 + 0.01 * math.sin(2 * math.pi * t))))
    return {"length": 1.0, "fps": FPS, "tracks": tracks}


def _jump():
    crouch = lambda t: math.sin(math.pi * min(t / 0.8, 1.0))
    tracks = [_track(PELVIS, 0.8, translation=lambda t: [0.0, PELVIS_HEIGHT - 0.15 * crouch(t), 0.0])]
    tracks += [_track(b, 0.8, rotation=lambda t: ((1, 0, 0), 0.2 * crouch(t))) for b in SPINE[:2]]
    return {"length": 0.8, "fps": FPS, "tracks": tracks}


def _hit(bone, axis):
    """Half a second: the bone snaps back from the blow and returns; the first key is the rest."""
    snap = lambda t: math.sin(math.pi * t / 0.5) * math.exp(-4 * t)
    return {"length": 0.5, "fps": FPS, "tracks": [_track(bone, 0.5, rotation=lambda t: (axis, -0.6 * snap(t)))]}


def _transition(to, conditions, duration=0.15, exit_time=None):
    return {"to": to, "duration": duration, "offset": 0.0, "exit_time": exit_time or 0.0,
            "has_exit_time": exit_time is not None, "can_self": False, "conditions": conditions}


def _condition(param, mode, threshold=0.0):
    return {"param": param, "mode": mode, "threshold": threshold}


def _state(name, tree, transitions, loop=True):
    return {"name": name, "speed": 1.0, "speed_param": None, "loop": loop, "tree": tree, "transitions": transitions}


def _base_machine():
    walk_tree = [{"blend": "freeform_directional", "x": "MovingDirectionX", "y": "MovingDirectionY",
                  "children": list(range(1, len(WALK) + 1)), "positions": [list(p) for _, p in WALK]}]
    walk_tree += [{"clip": name} for name, _ in WALK]
    moving = _condition("MovingSpeed", "greater", 0.1)
    return {
        "default": "Idle",
        "any_state": [_transition("Jump", [_condition("Jump", "if")], duration=0.1)],
        "states": [
            _state("Idle", [{"clip": "Idle"}], [_transition("Walk", [moving])]),
            _state("Walk", walk_tree, [_transition("Idle", [_condition("MovingSpeed", "less", 0.1)])]),
            _state("Jump", [{"clip": "Jump"}], [_transition("Idle", [_condition("IsGrounded", "if")], 0.2, 0.9)],
                   loop=False),
        ],
    }


def _hit_machine():
    return {
        "default": "Empty",
        "any_state": [_transition(name, [_condition(name, "if")], duration=0.05) for name in HITS],
        "states": [_state("Empty", [], [])] +
                  [_state(name, [{"clip": name}], [_transition("Empty", [], 0.1, 1.0)], loop=False) for name in HITS],
    }


def anims():
    """The whole file: the controller and every clip by name."""
    table = {
        "_controller": {
            "layers": [{"state_machine": 0, "additive": False, "weight": 1.0},
                       {"state_machine": 1, "additive": True, "weight": 1.0}],
            "state_machines": [_base_machine(), _hit_machine()],
        },
        "Idle": _idle(),
        "Jump": _jump(),
    }
    for name, direction in WALK[1:]:
        table[name] = _walk(direction)
    for name, (bone, axis) in zip(HITS, [(HEAD, (1, 0, 0)), (SPINE[3], (1, 0, 0)), (SPINE[2], (0, 0, 1))]):
        table[name] = _hit(bone, axis)
    return table


def write(out_dir):
    jsonout.write_json(os.path.join(out_dir, "characters", "player_body", "anims.json"), anims())
