"""The exported screens: node lists the game's strict reader takes, indices that name nodes, every
key and node part of the format in use, and atlases, fonts and textures that resolve and decode."""

import os
import unittest

import fixture
import readers

SCREENS = ("showcase", "scroll_list", "bench_1500")

# Every key of the node list's records, as the exporter writes them.
KEYS = {
    "node": {"name", "parent", "active", "pos", "scale", "rot_z", "kind", "widget", "sprite", "label", "texture",
             "panel", "collider", "press", "button", "root", "slider"},
    "widget": {"w", "h", "depth", "pivot", "color", "enabled", "anchors", "aspect"},
    "anchor": {"target", "rel", "abs"},
    "sprite": {"atlas", "name", "type", "flip", "fill_center", "fill_amount", "fill_dir"},
    "label": {"text", "font", "size", "align", "overflow", "effect", "effect_color", "effect_dist", "spacing",
              "max_lines", "key", "gradient", "gradient_top", "gradient_bottom"},
    "texture": {"png", "uv", "material", "flip", "type", "border"},
    "material": {"shader", "floats"},
    "panel": {"alpha", "depth", "clipping", "clip"},
    "button": {"on_click", "backdrop", "tween", "hover_color", "pressed_color"},
    "press": {"move", "on_press", "on_release"},
    "mover": {"target", "up", "down"},
    "slider": {"value", "thumb"},
    "root": {"manual_height"},
}
PARTS = ("widget", "sprite", "label", "texture", "panel", "button", "press", "slider", "root")


def node_indices(node):
    """(what, index) of every node index a node holds."""
    found = []
    if node.get("parent") is not None:
        found.append(("parent", node["parent"]))
    for side, anchor in ((node.get("widget") or {}).get("anchors") or {}).items():
        if anchor.get("target") is not None:
            found.append(("anchor " + side, anchor["target"]))
    for part, key in (("slider", "thumb"), ("button", "tween")):
        if (node.get(part) or {}).get(key) is not None:
            found.append((key, node[part][key]))
    press = node.get("press") or {}
    found += [("mover", mover["target"]) for mover in press.get("move", [])]
    found += [("on_press", i) for i in press.get("on_press", [])] + [("on_release", i) for i in press.get("on_release", [])]
    return found


class ScreensTest(unittest.TestCase):
    def setUp(self):
        self.root = fixture.sample_data()

    def load(self, screen, file):
        return readers.load_json(os.path.join(self.root, "ui", screen, file))

    def png_size(self, screen, name):
        with open(os.path.join(self.root, "ui", screen, name), "rb") as f:
            width, height, _, _ = readers.decode_png(f.read())
        return width, height

    def test_indices_name_nodes_and_parents_come_first(self):
        for screen in SCREENS:
            nodes = self.load(screen, "ui.json")
            for i, node in enumerate(nodes):
                for what, index in node_indices(node):
                    with self.subTest(screen=screen, node=i, what=what):
                        self.assertIsInstance(index, int)
                        self.assertLess(index, i if what == "parent" else len(nodes))
                        self.assertGreaterEqual(index, 0)

    def test_showcase_uses_every_key_and_every_sprite_type(self):
        nodes = self.load("showcase", "ui.json")
        used = {kind: set() for kind in KEYS}

        def note(kind, record):
            if record is not None:
                used[kind] |= set(record)

        for node in nodes:
            note("node", node)
            for part in PARTS:
                note(part, node.get(part))
            for anchor in ((node.get("widget") or {}).get("anchors") or {}).values():
                note("anchor", anchor)
            note("material", (node.get("texture") or {}).get("material"))
            for mover in (node.get("press") or {}).get("move", []):
                note("mover", mover)
        for kind, keys in KEYS.items():
            self.assertEqual(used[kind], keys, kind)
        types = {node["sprite"]["type"] for node in nodes if node.get("sprite")}
        self.assertEqual(types, {0, 1, 2, 3, 4})

    def test_showcase_anchors_every_kind_of_target(self):
        nodes = self.load("showcase", "ui.json")
        kinds = set()
        for node in nodes:
            for anchor in ((node.get("widget") or {}).get("anchors") or {}).values():
                target = nodes[anchor["target"]] if anchor.get("target") is not None else None
                if target is None:
                    kinds.add("screen")
                elif target.get("widget"):
                    kinds.add("widget")
                elif (target.get("panel") or {}).get("clipping"):
                    kinds.add("clipping panel")
                elif target.get("panel") or target.get("root"):
                    kinds.add("root")
                else:
                    kinds.add("node position")
        self.assertEqual(kinds, {"screen", "widget", "clipping panel", "root", "node position"})

    def test_sprites_fonts_and_textures_resolve(self):
        for screen in SCREENS:
            nodes = self.load(screen, "ui.json")
            atlases = self.load(screen, "atlases.json")
            fonts = self.load(screen, "fonts.json")
            for node in nodes:
                with self.subTest(screen=screen, node=node["name"]):
                    if node.get("sprite"):
                        self.assertIn(node["sprite"]["name"], atlases[node["sprite"]["atlas"]]["sprites"])
                    if (node.get("label") or {}).get("font") is not None:
                        self.assertIn(node["label"]["font"], fonts)
                    if (node.get("texture") or {}).get("png"):
                        self.png_size(screen, node["texture"]["png"])
            for atlas in atlases.values():
                width, height = self.png_size(screen, atlas["png"])
                for name, record in atlas["sprites"].items():
                    x, y, w, h = record[:4]
                    self.assertTrue(0 <= x and x + w <= width and 0 <= y and y + h <= height, name)
            for name, font in fonts.items():
                page = font.get("page") or [1024, 1024]
                self.assertEqual(list(self.png_size(screen, font["png"])), page, name)
                for key, glyph in font["glyphs"].items():
                    self.assertEqual(len(glyph), 7, key)
                    self.assertEqual(str(int(key)), key)
                    self.assertTrue(glyph[0] + glyph[2] <= page[0] and glyph[1] + glyph[3] <= page[1], key)
            for name, value in self.load(screen, "filters.json").items():
                self.assertIsInstance(value, int)
                self.png_size(screen, name)

    def test_texts_and_the_benchmark_screen(self):
        strings = readers.load_json(os.path.join(self.root, "ui", "strings_en-gb.json"))
        self.assertTrue(all(isinstance(v, str) for v in strings.values()))
        showcase = self.load("showcase", "ui.json")
        keys = {node["label"]["key"] for node in showcase if (node.get("label") or {}).get("key")}
        self.assertTrue(keys and keys <= set(strings))
        self.assertEqual(len(self.load("bench_1500", "ui.json")), 1500)
        rows = [node for node in self.load("scroll_list", "ui.json") if node["name"] == "Row"]
        self.assertEqual(len(rows), 1)


if __name__ == "__main__":
    unittest.main()
