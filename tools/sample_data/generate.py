#!/usr/bin/env python3
"""Writes the synthetic data folder used by the tests and by scripts/play.

Usage: generate.py OUT_DIR

The folder has the layout and file formats of an exported game. Output is deterministic: the same
bytes on every run. OUT_DIR is replaced whole, so it must be empty, missing, or a folder this script
wrote before (it carries the MARKER file).
"""

import os
import shutil
import sys

import maps
import models
import pickups
import player_anims
import sounds
import ui
import weapons

MARKER = ".bkfr_sample_data"
AREAS = (models, maps, weapons, sounds, ui, player_anims, pickups)


def _clear(out_dir):
    """Empties OUT_DIR, refusing to touch a folder that holds anything but earlier output."""
    if not os.path.isdir(out_dir):
        return
    if os.listdir(out_dir) and not os.path.exists(os.path.join(out_dir, MARKER)):
        raise SystemExit(f"generate.py: {out_dir} is not empty and was not written by this generator")
    shutil.rmtree(out_dir)


def generate(out_dir):
    """Writes the whole data folder into out_dir."""
    _clear(out_dir)
    os.makedirs(out_dir)
    with open(os.path.join(out_dir, MARKER), "w", encoding="utf-8") as out:
        out.write("synthetic data folder; regenerated on every build\n")
    for area in AREAS:
        area.write(out_dir)


def main(argv):
    if len(argv) != 2:
        print("usage: generate.py OUT_DIR", file=sys.stderr)
        return 2
    generate(os.path.abspath(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
