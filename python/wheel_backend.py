"""A PEP 517 backend that packs the heron module CMake built into a wheel.

The compiled part comes from a build tree: HERON_BUILD_TREE when set (the
release's), else build/wheel under the sources, configured with the
package-x86_64-linux preset. The wheel is reproducible: entries sorted, times
from SOURCE_DATE_EPOCH, fixed modes. Its version is the build's (CMake's
project version, "+dirty" from a tree with uncommitted changes).
"""

import base64
import hashlib
import importlib.machinery
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
SOURCES = HERE.parent
# Every file of the package folder, as CMake copies them into the build tree
# (python/CMakeLists.txt), in a fixed order.
PACKAGE_FILES = tuple(sorted(p.name for p in (HERE / "heron").iterdir() if p.is_file()))


def get_requires_for_build_wheel(config_settings=None):
    return []


def _build_tree():
    tree = os.environ.get("HERON_BUILD_TREE")
    if tree:
        return pathlib.Path(tree).resolve()
    tree = SOURCES / "build" / "wheel"
    if not (tree / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "--preset", "package-x86_64-linux", "-B", str(tree)], cwd=SOURCES,
                       check=True, stdout=sys.stderr)
    return tree


def _compiled_module(tree):
    subprocess.run(["cmake", "--build", str(tree), "-j2", "--target", "heron_python"], check=True,
                   stdout=sys.stderr)
    suffix = importlib.machinery.EXTENSION_SUFFIXES[0]
    module = tree / "python" / "heron" / ("_heron" + suffix)
    if not module.exists():
        raise RuntimeError(f"{module} is not there: the build tree's module is not for this Python "
                           f"({sys.executable}), or the tree was configured without it")
    return module


def _metadata(version):
    python = "%d.%d" % sys.version_info[:2]
    return (
        "Metadata-Version: 2.1\n"
        "Name: heron\n"
        f"Version: {version}\n"
        "Summary: Triangle area by Heron's formula with the legacy x87 results\n"
        "License: MIT\n"
        f"Requires-Python: =={python}.*\n"
        "Provides-Extra: dask\n"
        "Requires-Dist: dask[distributed]; extra == \"dask\"\n"
    )


def _epoch_time():
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
    # A zip's times start in 1980.
    return time.gmtime(max(epoch, 315532800))[:6]


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    tree = _build_tree()
    version = (tree / "heron-version.txt").read_text().strip()
    module = _compiled_module(tree)
    tag_python = "cp%d%d" % sys.version_info[:2]
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    tag = f"{tag_python}-{tag_python}-{platform}"
    dist_info = f"heron-{version}.dist-info"

    with tempfile.TemporaryDirectory() as scratch:
        stripped = pathlib.Path(scratch) / module.name
        shutil.copyfile(module, stripped)
        subprocess.run(["strip", "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note",
                        str(stripped)], check=True)
        entries = [(f"heron/{name}", (HERE / "heron" / name).read_bytes(), 0o644) for name in PACKAGE_FILES]
        entries.append((f"heron/{module.name}", stripped.read_bytes(), 0o755))
    entries.sort()
    entries += [
        (f"{dist_info}/LICENSE", (SOURCES / "LICENSE").read_bytes(), 0o644),
        (f"{dist_info}/METADATA", _metadata(version).encode(), 0o644),
        (f"{dist_info}/WHEEL",
         f"Wheel-Version: 1.0\nGenerator: heron wheel_backend\nRoot-Is-Purelib: false\nTag: {tag}\n".encode(),
         0o644),
    ]
    record = ""
    for name, data, _ in entries:
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        record += f"{name},sha256={digest},{len(data)}\n"
    record += f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode(), 0o644))

    wheel_name = f"heron-{version}-{tag}.whl"
    when = _epoch_time()
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w") as wheel:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=when)
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data, compresslevel=9)
    return wheel_name
