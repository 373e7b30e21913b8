"""Particle effects and muzzle flashes as exported models carry them: JSON in glTF node extras, with
their sprite-sheet textures beside the model."""

import os

import png

FIRE_TEXTURE = "fire_sheet.png"
FLASH_TEXTURE = "flash.png"
SHEET_COLUMNS, SHEET_ROWS = 4, 2
CELL = 8  # pixels per sheet cell


def _blob_sheet(columns, rows, cell, color):
    """A sheet of soft round blobs that shrink from frame to frame, row by row (RGBA8 rows)."""
    width, height = columns * cell, rows * cell
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            frame = (y // cell) * columns + x // cell
            radius = (cell / 2) * (1.0 - frame / (columns * rows + 1))
            dx, dy = x % cell - (cell - 1) / 2, y % cell - (cell - 1) / 2
            inside = max(0.0, 1.0 - (dx * dx + dy * dy) ** 0.5 / radius)
            pixels += bytes((color[0], color[1], color[2], round(255 * inside)))
    return bytes(pixels)


def write_fire_texture(folder):
    png.write_png(os.path.join(folder, FIRE_TEXTURE), SHEET_COLUMNS * CELL, SHEET_ROWS * CELL,
                  _blob_sheet(SHEET_COLUMNS, SHEET_ROWS, CELL, (255, 170, 60)))


def write_flash_texture(folder):
    png.write_png(os.path.join(folder, FLASH_TEXTURE), CELL, CELL, _blob_sheet(1, 1, CELL, (255, 240, 200)))


def torch_extras():
    """A looping flame that plays from the start of a map: rate and a burst, a cone, curves, a sheet."""
    return {
        "particle_texture": FIRE_TEXTURE,
        "particle": {
            "v": 2, "life": 0.8, "life_range": [0.6, 1.0], "size": 0.3, "size_range": [0.2, 0.35],
            "color": [1.0, 0.7, 0.3, 1.0], "tiles": [SHEET_COLUMNS, SHEET_ROWS], "row": 0, "single_row": False,
            "duration": 2.0, "looping": True, "play_on_awake": True, "world": True,
            "speed_range": [0.4, 0.8], "spin_range": [-1.0, 1.0], "gravity": -0.05, "rate": 12.0,
            "bursts": [{"time": 0.0, "min": 3, "max": 5}],
            "shape": {"type": 4, "angle": 15.0, "radius": 0.1},
            "size_curve": [0.6, 1.0, 0.2], "color_curve": [[1, 1, 1, 0], [1, 1, 1, 1], [1, 0.5, 0.3, 0]],
            "render": {"blend": "add"},
        },
    }


def muzzle_flash_extras():
    """A muzzle flash: a short timed firing that bursts one stretched spark along the barrel (+Z)."""
    return {
        "flash_fire": {"time": 0.05},
        "particle_texture": FLASH_TEXTURE,
        "particle": {
            "v": 2, "life": 0.05, "size": 0.12, "color": [1.0, 0.95, 0.8, 1.0], "tiles": [1, 1], "row": 0,
            "single_row": True, "duration": 0.05, "speed_range": [0.5, 0.5],
            "bursts": [{"time": 0.0, "min": 1, "max": 1}],
            "render": {"mode": 1, "length_scale": 2.0, "velocity_scale": 0.1, "blend": "add"},
        },
    }
