"""Pictures of the synthetic screens: one sprite atlas page with its sprite records, and the loose
textures that texture nodes name (a tiling pattern, a picture shown in part, a distance-field
badge, a nine-sliced plate, a coin)."""

import os

import png

ATLAS_SIZE = 64


def _rect(pixels, width, x0, y0, w, h, color):
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            pixels[(y * width + x) * 4:(y * width + x) * 4 + 4] = bytes(color)


def _framed(pixels, width, x0, y0, w, h, border, edge, fill):
    _rect(pixels, width, x0, y0, w, h, edge)
    _rect(pixels, width, x0 + border, y0 + border, w - 2 * border, h - 2 * border, fill)


def _soft_disc(pixels, width, x0, y0, size, color):
    """A disc whose alpha falls off towards its rim: partly transparent texels."""
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5 / (size / 2)
            alpha = max(0, min(255, round(255 * (1.0 - distance))))
            at = ((y0 + y) * width + x0 + x) * 4
            pixels[at:at + 4] = bytes((color[0], color[1], color[2], alpha))


# Sprite records in page pixels: x, y, width, height [, borders left, right, top, bottom
# [, paddings left, right, top, bottom [, flag]]]. Shorter records are valid.
SPRITES = {
    "Frame": [0, 0, 16, 16, 5, 5, 5, 5, 0, 0, 0, 0, 0],  # sliced, centre drawn
    "Ring": [16, 0, 16, 16, 4, 4, 4, 4, 0, 0, 0, 0],  # sliced without centre when asked
    "Button": [32, 0, 24, 12, 6, 6, 4, 4],
    "Star": [0, 16, 15, 13, 0, 0, 0, 0, 1, 2, 1, 0],  # odd size with transparent margins
    "Bar": [16, 16, 32, 8],
    "Dots": [48, 16, 8, 8],
    "Knob": [0, 32, 12, 12],
    "Glow": [16, 32, 16, 16],
    "RowBg": [32, 32, 16, 16, 3, 3, 3, 3, 0, 0, 0, 0, 1],  # the flag: border cells only
    "Solid": [48, 32, 4, 4],
    "Arrow": [0, 48, 12, 12],  # a stroke on the left and a foot: shows flips
}


def atlas_page():
    """RGBA8 pixels of the 64 x 64 atlas page the SPRITES records cut."""
    size = ATLAS_SIZE
    pixels = bytearray(size * size * 4)
    _framed(pixels, size, 0, 0, 16, 16, 5, (40, 60, 120, 255), (200, 210, 230, 230))
    _framed(pixels, size, 16, 0, 16, 16, 4, (230, 180, 40, 255), (0, 0, 0, 0))
    _framed(pixels, size, 32, 0, 24, 12, 3, (30, 120, 60, 255), (80, 200, 110, 255))
    _rect(pixels, size, 7, 17, 1, 11, (255, 220, 60, 255))  # a star of two strokes
    _rect(pixels, size, 1, 22, 13, 1, (255, 220, 60, 255))
    for x in range(32):  # red rising from left to right: shows how much of the bar a fill keeps
        _rect(pixels, size, 16 + x, 16, 1, 8, (100 + 5 * x, 40, 40, 255))
    for y in range(16, 24, 4):
        for x in range(48, 56, 4):
            _rect(pixels, size, x, y, 2, 2, (255, 255, 255, 255))
    _soft_disc(pixels, size, 0, 32, 12, (240, 240, 240))
    _soft_disc(pixels, size, 16, 32, 16, (255, 255, 160))
    _framed(pixels, size, 32, 32, 16, 16, 3, (120, 120, 140, 255), (60, 60, 70, 128))
    _rect(pixels, size, 48, 32, 4, 4, (255, 255, 255, 255))
    _rect(pixels, size, 0, 48, 12, 12, (60, 60, 90, 255))
    _rect(pixels, size, 1, 49, 3, 10, (255, 255, 255, 255))
    _rect(pixels, size, 1, 56, 10, 3, (255, 255, 255, 255))
    return bytes(pixels)


def atlases_entry(png_name):
    """The atlas table of atlases.json: one atlas, "Main"."""
    return {"Main": {"png": png_name, "sprites": SPRITES}}


def sdf_badge(size):
    """A distance-field circle: alpha 128 on the rim, rising inwards and falling outwards."""
    pixels = bytearray()
    centre = (size - 1) / 2
    for y in range(size):
        for x in range(size):
            distance = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            alpha = max(0, min(255, round(128 + (size * 0.35 - distance) * 12)))
            pixels += bytes((255, 255, 255, alpha))
    return bytes(pixels)


def write_textures(folder, names):
    """Writes the textures of these names (of those below) into a screen folder."""
    textures = {
        "backdrop.png": (32, 32, png.checker(32, 32, 8, (30, 34, 48, 255), (40, 46, 64, 255))),
        "logo.png": (64, 32, png.vertical_gradient(64, 32, (255, 120, 40, 255), (40, 120, 255, 255))),
        "badge_sdf.png": (32, 32, sdf_badge(32)),
        "panel_bg.png": (24, 24, png.checker(24, 24, 6, (90, 90, 110, 255), (70, 70, 90, 255))),
        "coin.png": (16, 16, png.solid(16, 16, (250, 200, 40, 255))),
    }
    for name in names:
        width, height, pixels = textures[name]
        png.write_png(os.path.join(folder, name), width, height, pixels)
