"""ui/: loose textures (the gamepad cursor, the mode pictures) and the exported screens."""

import os

import png
import ui_screens

CURSOR_SIZE = 32


def cursor_pixels(size):
    """An arrow-like cursor: a filled disc with a dark rim and a transparent outside, centred."""
    pixels = bytearray()
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if distance <= size * 0.3:
                pixels += bytes((255, 255, 255, 255))
            elif distance <= size * 0.4:
                pixels += bytes((20, 20, 20, 200))
            else:
                pixels += bytes((0, 0, 0, 0))
    return bytes(pixels)


MODE_ART = {"z_mode_teamf": (200, 60, 60, 255), "z_mode_wws": (60, 160, 60, 255),
            "z_mode_frp": (60, 90, 200, 255), "z_mode_random": (180, 180, 60, 255)}


def write(out_dir):
    """Writes the cursor picture, the mode pictures and the screens."""
    folder = os.path.join(out_dir, "ui")
    png.write_png(os.path.join(folder, "cursor", "textures", "GamepadCursor.png"), CURSOR_SIZE, CURSOR_SIZE,
                  cursor_pixels(CURSOR_SIZE))
    for name, color in MODE_ART.items():
        png.write_png(os.path.join(folder, "modes", "modeart", name + ".png"), 16, 16,
                      png.checker(16, 16, 8, color, (255, 255, 255, 255)))
    ui_screens.write(out_dir)
