#!/usr/bin/env python3
"""Seeds for the glTF loader fuzzer: every small .gltf of the sample data folder made
self-contained, once as a .gltf with its buffer in a data URI and once as a .glb, with its
pictures moved into buffer views. Writes them to OUT and their comma-separated list to OUT/list.

Usage: gltf_fuzz_seeds.py SAMPLE_DATA_DIR OUT
"""

import base64
import json
import os
import struct
import sys

LARGEST = 256 * 1024  # bytes of file, buffers and pictures together


def padded(data, fill):
    return data + fill * (-len(data) % 4)


def self_contained(path):
    """The document with one buffer holding its buffers and pictures, and that buffer's bytes."""
    folder = os.path.dirname(path)
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    blob = bytearray()
    starts = []
    for buffer in doc.get("buffers", []):
        with open(os.path.join(folder, buffer["uri"]), "rb") as f:
            data = f.read()
        starts.append(len(blob))
        blob += padded(data, b"\0")
    for view in doc.get("bufferViews", []):
        view["byteOffset"] = view.get("byteOffset", 0) + starts[view.get("buffer", 0)]
        view["buffer"] = 0
    for image in doc.get("images", []):
        if "uri" not in image:
            continue
        with open(os.path.join(folder, image.pop("uri")), "rb") as f:
            data = f.read()
        doc.setdefault("bufferViews", []).append({"buffer": 0, "byteOffset": len(blob), "byteLength": len(data)})
        image["bufferView"] = len(doc["bufferViews"]) - 1
        image["mimeType"] = "image/png"
        blob += padded(data, b"\0")
    doc["buffers"] = [{"byteLength": len(blob)}] if blob else []
    return doc, bytes(blob)


def glb(doc, blob):
    text = padded(json.dumps(doc, separators=(",", ":")).encode(), b" ")
    chunks = struct.pack("<I", len(text)) + b"JSON" + text
    if blob:
        blob = padded(blob, b"\0")
        chunks += struct.pack("<I", len(blob)) + b"BIN\0" + blob
    return b"glTF" + struct.pack("<II", 2, 12 + len(chunks)) + chunks


def main():
    root, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    seeds = []
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith(".gltf"):
                continue
            path = os.path.join(folder, name)
            doc, blob = self_contained(path)
            if os.path.getsize(path) + len(blob) > LARGEST:
                continue
            stem = os.path.relpath(path, root)[: -len(".gltf")].replace(os.sep, "_")
            glb_path = os.path.join(out, stem + ".glb")
            with open(glb_path, "wb") as f:
                f.write(glb(doc, blob))
            if blob:
                doc["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64.b64encode(blob).decode()
            gltf_path = os.path.join(out, stem + ".gltf")
            with open(gltf_path, "w", encoding="utf-8") as f:
                json.dump(doc, f, separators=(",", ":"))
            seeds += [glb_path, gltf_path]
    with open(os.path.join(out, "list"), "w", encoding="utf-8") as f:
        f.write(",".join(seeds))


if __name__ == "__main__":
    main()
