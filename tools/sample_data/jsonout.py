"""JSON output shared by every data area: two-space indentation, stable key order, final newline."""

import json
import os


def dumps(value):
    """Text of a JSON value as the exporter writes it."""
    return json.dumps(value, indent=2, ensure_ascii=False, allow_nan=False) + "\n"


def write_json(path, value):
    """Writes one JSON value to path, creating the folders above it."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write(dumps(value))
