"""One generated data folder shared by every test module of a run (generated on first use)."""

import atexit
import os
import shutil
import tempfile

import generate

_folder = None


def sample_data():
    """Path of a freshly generated data folder, removed when the test process ends."""
    global _folder
    if _folder is None:
        _folder = tempfile.mkdtemp(prefix="bkfr_sample_data_")
        atexit.register(shutil.rmtree, _folder, True)
        generate.generate(os.path.join(_folder, "data"))
    return os.path.join(_folder, "data")


def files(root, suffix=""):
    """Paths relative to root of every file under it whose name ends with suffix, sorted."""
    found = []
    for folder, _, names in os.walk(root):
        found += [os.path.relpath(os.path.join(folder, n), root) for n in names if n.endswith(suffix)]
    return sorted(found)
