"""The synthetic exported screens under ui/, as the exporter writes them: per screen folder ui.json,
atlases.json with its page, fonts.json with its pages, filters.json and the textures the nodes
name; and the shared English texts of ui/strings_en-gb.json.

- "showcase": every node part and key: panels with clipping, anchors to the screen, to a widget,
  to a clipping panel, to the root and to a plain node, sprites of every type, labels with colour
  marks, localised keys and effects, buttons with a tween, press moves and shown or hidden nodes,
  a slider with a thumb, textures with a part shown, a distance-field material and slicing.
- "scroll_list": a shop list in a clipping scroll view with one row that the code copies.
- "bench_1500": 1,500 nodes of list rows, the size of the largest exported screens, for the
  loading benchmark.
"""

import os

import png
import ui_font
import ui_images
from jsonout import write_json
from ui_layout import Layout, anchor, label, sprite, stretch, widget

BENCH_NODES = 1500

STRINGS = {
    "Key_Play": "Play",
    "Key_Back": "Back",
    "Key_Volume": "Volume",
    "Key_Shop": "[00ccff]Shop[-]",
    "Press PLAY to start": "Press PLAY to begin",
    "Item": "Sword",
    "Nothing here": "Nothing here yet",
}


def _showcase_buttons(layout, window):
    play = layout.add("BtnPlay", window, pos=(0, -40), kind="UIButton",
                      widget=widget(220, 56, depth=4, color=(0.9, 0.9, 0.9, 1.0)), sprite=sprite("Button", 1),
                      collider=(0.0, 0.0, 240.0, 64.0))
    shine = layout.add("Shine", play, widget=widget(200, 40, depth=5, color=(1.0, 1.0, 1.0, 0.5)),
                       sprite=sprite("Glow"))
    layout.set(play, button={"on_click": ["MainMenu.Play"], "tween": shine, "hover_color": [1.0, 1.0, 1.0, 0.8],
                             "pressed_color": [0.6, 0.6, 0.6, 1.0]})
    layout.add("Label", play, widget=widget(200, 40, depth=6, anchors=stretch(play, 8.0)),
               label=label("Play", 24.0, key="Key_Play", effect=2, effect_dist=(1.0, 1.0)))
    back = layout.add("BtnBack", window, pos=(0, -120), widget=widget(180, 48, depth=4),
                      sprite=sprite("Button", 1, flip=2))
    text = layout.add("Label", back, widget=widget(160, 32, depth=6),
                      label=label("Back", 20.0, font=None, key="Key_Back", max_lines=1))
    pressed = layout.add("Pressed", back, active=False, widget=widget(180, 48, depth=5, color=(1.0, 1.0, 0.5, 0.6)),
                         sprite=sprite("Glow"))
    idle = layout.add("Idle", back, widget=widget(180, 48, depth=3, color=(1.0, 1.0, 1.0, 0.3)),
                      sprite=sprite("Solid"))
    layout.set(back, button={"backdrop": True},
               press={"move": [{"target": text, "up": [0.0, 0.0], "down": [0.0, -3.0]}], "on_press": [pressed],
                      "on_release": [idle]})


def _showcase_slider(layout, window):
    volume = layout.add("Volume", window, pos=(-120, -200), widget=widget(240, 20, depth=2, pivot=3),
                        sprite=sprite("Frame", 1))
    layout.add("Fill", volume, widget=widget(240, 20, depth=3, pivot=3), sprite=sprite("Bar", 3, fill_amount=0.5))
    thumb = layout.add("Thumb", volume, pos=(120, 0), widget=widget(20, 28, depth=4), sprite=sprite("Knob"),
                       button={})
    layout.set(volume, slider={"value": 0.5, "thumb": thumb})
    layout.add("VolumeLabel", window,
               widget=widget(200, 24, pivot=6, anchors={"left": anchor(0.0, 0.0, volume),
                                                        "bottom": anchor(1.0, 6.0, volume)}),
               label=label("Volume", key="Key_Volume", align=1, effect=1, effect_color=(0.0, 0.0, 0.0, 1.0),
                           effect_dist=(2.0, -2.0), gradient=True, gradient_top=(1.0, 1.0, 1.0, 1.0),
                           gradient_bottom=(0.5, 0.8, 1.0, 1.0)))


def _showcase_textures(layout, window):
    layout.add("Logo", window, pos=(200, -180), widget=widget(128, 64, depth=2),
               texture={"png": "logo.png", "uv": [0.0, 0.5, 1.0, 0.5], "flip": 1,
                        "material": {"shader": "Unlit/Transparent Colored"}})
    layout.add("Badge", window, pos=(-240, -120), widget=widget(48, 48, depth=2),
               texture={"png": "badge_sdf.png",
                        "material": {"shader": "UI/SDF Outline", "floats": {"_Outline": 0.45, "_Smooth": 0.08}}})
    layout.add("Plate", window, pos=(240, -60), widget=widget(96, 64, depth=1),
               texture={"png": "panel_bg.png", "type": 1, "border": [6.0, 6.0, 6.0, 6.0], "flip": 0, "uv": None})


def showcase():
    """The node list of "showcase"."""
    layout = Layout()
    root = layout.add("UI Root", None, kind="UIRoot", root={"manual_height": 768.0},
                      panel={"alpha": 1.0, "depth": 0})
    camera = layout.add("Camera", root, kind="Camera", widget=None, sprite=None)
    layout.add("Backdrop", root, widget=widget(1366, 768, depth=-10, anchors=stretch()),
               texture={"png": "backdrop.png", "type": 2})
    window = layout.add("Window", root, pos=(0, 20), kind="UIPanel",
                        panel={"alpha": 0.95, "depth": 1, "clipping": 3, "clip": [0.0, 0.0, 640.0, 480.0]})
    frame = layout.add("Frame", window, widget=widget(640, 480, anchors=stretch(window)),
                       sprite=sprite("Frame", 1))
    layout.add("Title", window,
               widget=widget(200, 32, depth=5, pivot=1, anchors={"top": anchor(1.0, -12.0, frame)}),
               label=label("[ffcc00]Show[-]case", 32.0, overflow=2, effect=1, effect_color=(0.0, 0.0, 0.0, 0.8),
                           effect_dist=(2.0, -2.0), spacing=(2.0, 0.0)))
    layout.add("Star", window, pos=(-260, 170), rot_z=15.0, widget=widget(30, 26, depth=3),
               sprite=sprite("Star", 0, flip=1))
    layout.add("HealthBar", window, pos=(-200, 120), widget=widget(160, 16, depth=2, pivot=3),
               sprite=sprite("Bar", 3, fill_amount=0.6, fill_dir=0))
    layout.add("Pattern", window, pos=(120, 120), widget=widget(128, 32, depth=1), sprite=sprite("Dots", 2))
    layout.add("Ring", window, pos=(240, 140), widget=widget(48, 48, depth=2),
               sprite=sprite("Ring", 4, fill_center=False))
    layout.add("Gauge", window, pos=(-60, 120), widget=widget(16, 48, depth=2, pivot=7),
               sprite=sprite("Bar", 3, fill_amount=0.3, fill_dir=1))
    layout.add("Arrow", window, pos=(-240, 40), widget=widget(48, 48, depth=2), sprite=sprite("Arrow", flip=1))
    _showcase_buttons(layout, window)
    _showcase_slider(layout, window)
    _showcase_textures(layout, window)
    layout.add("Hint", root, widget=widget(600, 40, depth=10, pivot=7, anchors={"bottom": anchor(0.0, 16.0)}),
               label=label("Press PLAY to start", 20.0, align=0, max_lines=2, effect=3,
                           effect_color=(0.0, 0.0, 0.0, 0.6), effect_dist=(1.0, 1.0), spacing=(1.0, 4.0)))
    layout.add("Corner", root, widget=widget(100, 50, depth=10, pivot=2, color=(1.0, 1.0, 1.0, 0.4), aspect=(1, 2.0),
                                             anchors={"right": anchor(1.0, -12.0), "top": anchor(1.0, -12.0),
                                                      "left": anchor(1.0, -112.0)}),
               sprite=sprite("Solid"))
    marker = layout.add("Marker", camera, pos=(300, 200))
    layout.add("Pin", root, widget=widget(24, 24, depth=8, pivot=6, anchors={"left": anchor(0.0, 0.0, marker),
                                                                              "bottom": anchor(0.0, 0.0, marker)}),
               sprite=sprite("Star"))
    layout.add("Counter", root, widget=widget(64, 24, depth=8, pivot=0, anchors={"left": anchor(0.0, 20.0, root),
                                                                                  "top": anchor(1.0, -20.0, root)}),
               label=label("120 FPS", 21.0, font="Digits", align=3))
    layout.add("AspectBox", window, widget=widget(30, 30, depth=1, pivot=6, aspect=(2, 1.5),
                                                  anchors={"left": anchor(0.0, 10.0, frame),
                                                           "bottom": anchor(0.0, 10.0, frame),
                                                           "top": anchor(0.0, 40.0, frame)}),
               sprite=sprite("Solid"))
    layout.add("InputBlocker", root, widget=widget(1366, 768, depth=-20, color=(0.0, 0.0, 0.0, 0.0)),
               button={"backdrop": True})
    layout.add("Toast", root, active=False, kind="UILabel",
               widget=widget(300, 40, depth=12, enabled=False), label=label("Saved!", key=""))
    layout.set(root, parent=None)  # the exporter may write an absent parent as null
    return layout.nodes


def _list_row(layout, grid, y):
    """One shop row; returns its index."""
    row = layout.add("Row", grid, pos=(0, y), widget=widget(420, 48), sprite=sprite("RowBg", 1))
    background = layout.add("Background", row,
                            widget=widget(420, 48, depth=1, color=(0.2, 0.2, 0.3, 0.8), anchors=stretch(row, 2.0)),
                            sprite=sprite("Solid"))
    layout.add("Name", row, widget=widget(220, 24, depth=3, pivot=3, anchors={"left": anchor(0.0, 12.0, row)}),
               label=label("Item", 18.0, align=1))
    price = layout.add("Price", row,
                       widget=widget(100, 24, depth=3, pivot=5, anchors={"right": anchor(1.0, -40.0, row)}),
                       label=label("[00ff00]100[-]", 18.0, align=3))
    highlight = layout.add("Highlight", row, active=False, widget=widget(420, 48, depth=2), sprite=sprite("Glow"))
    layout.add("Coin", row, widget=widget(20, 20, depth=3, pivot=3, anchors={"left": anchor(1.0, 4.0, price)}),
               texture={"png": "coin.png"})
    layout.set(row, button={"on_click": ["Shop.OnRow"], "tween": background, "hover_color": [0.3, 0.3, 0.45, 0.9],
                            "pressed_color": [0.1, 0.1, 0.2, 0.9]},
               press={"on_press": [highlight]})
    return row


def _list_frame(layout, clip_height):
    """Root, shop frame, header, scroll view and its grid; returns (shop, view, grid)."""
    root = layout.add("UI Root", None, root={"manual_height": 720.0}, panel={"alpha": 1.0, "depth": 0})
    shop = layout.add("Shop", root, widget=widget(480, clip_height + 100), sprite=sprite("Frame", 1))
    layout.add("Header", shop,
               widget=widget(440, 32, depth=2, pivot=1, anchors={"top": anchor(1.0, -8.0, shop),
                                                                 "left": anchor(0.0, 20.0, shop),
                                                                 "right": anchor(1.0, -20.0, shop)}),
               label=label("[00ccff]SHOP[-] - [b]Items[/b]", 24.0, key="Key_Shop"))
    view = layout.add("Scroll View", shop, kind="UIScrollView",
                      panel={"alpha": 1.0, "depth": 2, "clipping": 3, "clip": [0.0, -20.0, 440.0, clip_height]})
    grid = layout.add("Grid", view, pos=(0, clip_height / 2 - 30), kind="UIGrid")
    return shop, view, grid


def _scrollbar(layout, shop, height):
    bar = layout.add("Scrollbar", shop, pos=(220, -20), widget=widget(12, height, depth=3), sprite=sprite("Bar", 1))
    thumb = layout.add("Thumb", bar, widget=widget(12, 40, depth=4), sprite=sprite("Knob"))
    layout.set(bar, slider={"value": 0.0, "thumb": thumb})


def scroll_list():
    """The node list of "scroll_list": one row, which the code copies for every item."""
    layout = Layout()
    shop, view, grid = _list_frame(layout, 300.0)
    _list_row(layout, grid, 0)
    _scrollbar(layout, shop, 300.0)
    layout.add("Empty", view, active=False, widget=widget(300, 30, depth=3), label=label("Nothing here"))
    return layout.nodes


def bench_list():
    """The node list of "bench_1500": list rows until the screen holds BENCH_NODES nodes."""
    layout = Layout()
    shop, view, grid = _list_frame(layout, 600.0)
    row_size = 6
    while len(layout.nodes) + row_size + 2 <= BENCH_NODES:
        _list_row(layout, grid, -52 * (len(layout.nodes) // row_size))
    _scrollbar(layout, shop, 600.0)
    while len(layout.nodes) < BENCH_NODES:
        layout.add("Spacer", view, widget=widget(4, 4, color=(0.0, 0.0, 0.0, 0.0)))
    return layout.nodes


def _texture_names(nodes):
    return sorted({node["texture"]["png"] for node in nodes if node.get("texture") and node["texture"].get("png")})


def _write_screen(folder, nodes, fonts):
    png.write_png(os.path.join(folder, "atlas.png"), ui_images.ATLAS_SIZE, ui_images.ATLAS_SIZE,
                  ui_images.atlas_page())
    font_table = {}
    for name, font in fonts.items():
        png_name = name.lower() + "_font.png"
        png.write_png(os.path.join(folder, png_name), font.width, font.height, bytes(font.pixels))
        font_table[name] = font.entry(png_name)
    write_json(os.path.join(folder, "ui.json"), nodes)
    write_json(os.path.join(folder, "atlases.json"), ui_images.atlases_entry("atlas.png"))
    write_json(os.path.join(folder, "fonts.json"), font_table)
    textures = _texture_names(nodes)
    ui_images.write_textures(folder, textures)
    # The pixel font and the logo keep hard pixel edges; the atlas asks for the default explicitly.
    filters = {"pixel_font.png": 0, "atlas.png": 1}
    if "logo.png" in textures:
        filters["logo.png"] = 0
    write_json(os.path.join(folder, "filters.json"), filters)


def write(out_dir):
    """Writes the three screen folders and the shared strings file."""
    folder = os.path.join(out_dir, "ui")
    pixel = ui_font.pixel_font()
    _write_screen(os.path.join(folder, "showcase"), showcase(), {"Pixel": pixel, "Digits": ui_font.digit_font()})
    _write_screen(os.path.join(folder, "scroll_list"), scroll_list(), {"Pixel": pixel})
    _write_screen(os.path.join(folder, "bench_1500"), bench_list(), {"Pixel": pixel})
    write_json(os.path.join(folder, "strings_en-gb.json"), STRINGS)
