"""Builders of an exported screen's node list (ui.json): nodes and the parts they carry, with the
keys the exporter writes. Parts left out of a node are simply absent; a few nodes write null for
an absent part or parent, as the exporter may."""

WHITE = (1.0, 1.0, 1.0, 1.0)


def widget(w, h, depth=0, pivot=4, color=WHITE, enabled=True, anchors=None, aspect=None):
    """A widget rectangle; pivot 0..8 from top-left to bottom-right."""
    part = {"w": w, "h": h, "depth": depth, "pivot": pivot, "color": list(color), "enabled": enabled}
    if anchors is not None:
        part["anchors"] = anchors
    if aspect is not None:
        part["aspect"] = list(aspect)
    return part


def anchor(rel, abs_, target=None):
    """One anchored side: a place between the target's edges (the screen's without target)."""
    side = {"rel": rel, "abs": abs_}
    if target is not None:
        side["target"] = target
    return side


def stretch(target=None, inset=0.0):
    """Anchors of all four sides to the target's edges, `inset` virtual pixels inside."""
    return {"left": anchor(0.0, inset, target), "right": anchor(1.0, -inset, target),
            "bottom": anchor(0.0, inset, target), "top": anchor(1.0, -inset, target)}


def sprite(name, type_=0, flip=0, fill_center=True, fill_amount=1.0, fill_dir=0, atlas="Main"):
    """An atlas sprite: type 0 simple, 1 sliced, 2 tiled, 3 filled, 4 drawn as sliced."""
    return {"atlas": atlas, "name": name, "type": type_, "flip": flip, "fill_center": fill_center,
            "fill_amount": fill_amount, "fill_dir": fill_dir}


def label(text, size=16.0, font="Pixel", align=2, overflow=0, effect=0, effect_color=(0.0, 0.0, 0.0, 1.0),
          effect_dist=(1.0, -1.0), spacing=(0.0, 0.0), **optional):
    """A text; `optional` carries max_lines, key, gradient, gradient_top and gradient_bottom."""
    part = {"text": text, "font": font, "size": size, "align": align, "overflow": overflow, "effect": effect,
            "effect_color": list(effect_color), "effect_dist": list(effect_dist), "spacing": list(spacing)}
    part.update({key: list(value) if isinstance(value, tuple) else value for key, value in optional.items()})
    return part


class Layout:
    """A node list under construction; `add` returns the new node's index."""

    def __init__(self):
        self.nodes = []

    def add(self, name, parent=None, active=True, pos=(0.0, 0.0), scale=(1.0, 1.0), **parts):
        node = {"name": name}
        if parent is not None:
            node["parent"] = parent
        node["active"] = active
        node["pos"] = [float(pos[0]), float(pos[1]), 0.0]
        node["scale"] = list(scale)
        node.update({key: list(value) if isinstance(value, tuple) else value for key, value in parts.items()})
        self.nodes.append(node)
        return len(self.nodes) - 1

    def set(self, index, **parts):
        """Adds parts to a node once the indices they name exist."""
        self.nodes[index].update(parts)
