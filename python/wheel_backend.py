"""A PEP 517 backend that builds the heron module with CMake and packs it.

The wheel is one for every CPython from 3.8 on (cp38-abi3: the module is
written on the stable ABI), tagged manylinux_2_N for the newest glibc symbol
version the module needs (elf_versions.py). The compiled part comes from a
build tree: HERON_BUILD_TREE when set (the release's), else build/wheel under
the sources, configured and built here. The sdist holds the sources the
module's build needs; pip builds a wheel from it with this backend on any
machine with CMake and a C++20 compiler.

Both are reproducible: entries sorted, times from SOURCE_DATE_EPOCH, fixed
modes and owners. Their version is the build's (CMake's project version,
"+dirty" from a tree with uncommitted changes; an sdist keeps the version it
was made with).
"""

import base64
import gzip
import hashlib
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
SOURCES = HERE.parent
sys.path.insert(0, str(HERE))
import elf_versions  # noqa: E402

MODULE = "_heron.abi3.so"
# Every file of the package folder, as CMake copies them into the build tree
# (python/CMakeLists.txt), in a fixed order.
PACKAGE_FILES = tuple(sorted(p.name for p in (HERE / "heron").iterdir() if p.is_file()))
# What the module's build reads, for the sdist: the top files and folders.
SDIST_FILES = ("CHANGELOG.md", "CMakeLists.txt", "CMakePresets.json", "LICENSE", "README.md")
SDIST_FOLDERS = ("cmake", "include", "man", "python", "src")
SUMMARY = "Triangle area by Heron's formula with the legacy x87 results"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def _project_version():
    text = (SOURCES / "CMakeLists.txt").read_text()
    return re.search(r"project\(heron VERSION ([0-9.]+)", text).group(1)


def _sdist_version():
    """The version an unpacked sdist was made with (its PKG-INFO), or None in a checkout."""
    info = SOURCES / "PKG-INFO"
    if not info.exists():
        return None
    return re.search(r"^Version: (\S+)$", info.read_text(), re.M).group(1)


def _build_tree():
    tree = os.environ.get("HERON_BUILD_TREE")
    if tree:
        return pathlib.Path(tree).resolve()
    tree = SOURCES / "build" / "wheel"
    # Configured for the module alone; the interpreter is the one building,
    # whose headers (any CPython from 3.8 on) build the same stable-ABI module.
    options = ["-DCMAKE_BUILD_TYPE=Release", "-DHERON_BUILD_TESTS=OFF", "-DHERON_BUILD_PYTHON=ON",
               "-DHERON_PYTHON_TEST_HOOKS=OFF", "-DHERON_STATIC_RUNTIME=ON", "-DHERON_REPRODUCIBLE=ON",
               f"-DPython3_EXECUTABLE={sys.executable}"]
    version = _sdist_version()
    if version is not None:
        options.append("-DHERON_VERSION_SUFFIX=" + version[len(_project_version()):])
    subprocess.run(["cmake", "-S", str(SOURCES), "-B", str(tree), *options], check=True, stdout=sys.stderr)
    return tree


def _version(tree):
    return (tree / "heron-version.txt").read_text().strip()


def _compiled_module(tree):
    subprocess.run(["cmake", "--build", str(tree), "-j2", "--target", "heron_python"], check=True,
                   stdout=sys.stderr)
    module = tree / "python" / "heron" / MODULE
    if not module.exists():
        raise RuntimeError(f"{module} is not there: the tree was configured without the module")
    return module


def _metadata(version):
    return (
        "Metadata-Version: 2.1\n"
        "Name: heron\n"
        f"Version: {version}\n"
        f"Summary: {SUMMARY}\n"
        "License: MIT\n"
        "Requires-Python: >=3.8\n"
        "Provides-Extra: dask\n"
        "Requires-Dist: dask[distributed]; extra == \"dask\"\n"
    )


def _epoch():
    # A zip's times start in 1980.
    return max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)


def _digest(data):
    return base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def pack_wheel(wheel_directory, module, version):
    """Packs the compiled `module` with the package's files; returns the wheel's name."""
    with tempfile.TemporaryDirectory() as scratch:
        stripped = pathlib.Path(scratch) / MODULE
        shutil.copyfile(module, stripped)
        strip = os.environ.get("HERON_STRIP", "strip")  # the cross build's strip for aarch64
        subprocess.run([strip, "--strip-unneeded", "--remove-section=.comment", "--remove-section=.note",
                        str(stripped)], check=True)
        tag = "cp38-abi3-" + elf_versions.manylinux_tag(stripped)
        entries = [(f"heron/{name}", (HERE / "heron" / name).read_bytes(), 0o644) for name in PACKAGE_FILES]
        entries.append((f"heron/{MODULE}", stripped.read_bytes(), 0o755))
    dist_info = f"heron-{version}.dist-info"
    entries.sort()
    entries += [
        (f"{dist_info}/LICENSE", (SOURCES / "LICENSE").read_bytes(), 0o644),
        (f"{dist_info}/METADATA", _metadata(version).encode(), 0o644),
        (f"{dist_info}/WHEEL",
         f"Wheel-Version: 1.0\nGenerator: heron wheel_backend\nRoot-Is-Purelib: false\nTag: {tag}\n".encode(),
         0o644),
    ]
    record = "".join(f"{name},sha256={_digest(data)},{len(data)}\n" for name, data, _ in entries)
    record += f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode(), 0o644))

    wheel_name = f"heron-{version}-{tag}.whl"
    when = time.gmtime(_epoch())[:6]
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w") as wheel:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=when)
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data, compresslevel=9)
    return wheel_name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    tree = _build_tree()
    return pack_wheel(wheel_directory, _compiled_module(tree), _version(tree))


def _sdist_members():
    """(path under the sources, bytes, mode) of every file the sdist holds, in order."""
    members = []
    for name in SDIST_FILES:
        members.append((name, (SOURCES / name).read_bytes(), 0o644))
    for folder in SDIST_FOLDERS:
        for path in sorted((SOURCES / folder).rglob("*")):
            relative = path.relative_to(SOURCES)
            if (path.is_dir() or path.is_symlink() or "__pycache__" in relative.parts
                    or any(part.startswith(".") for part in relative.parts)):
                continue
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            members.append((relative.as_posix(), path.read_bytes(), mode))
    return sorted(members)


def build_sdist(sdist_directory, config_settings=None):
    version = _sdist_version() or _version(_build_tree())
    root = f"heron-{version}"
    info = _metadata(version).encode()
    # The sdist's own build system: this backend, from its python folder.
    project = (b'[build-system]\nrequires = []\nbuild-backend = "wheel_backend"\nbackend-path = ["python"]\n')
    members = [("PKG-INFO", info, 0o644), ("pyproject.toml", project, 0o644)]
    members += [m for m in _sdist_members() if m[0] not in ("PKG-INFO", "pyproject.toml")]
    name = f"{root}.tar.gz"
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for path, data, mode in sorted(members):
            entry = tarfile.TarInfo(f"{root}/{path}")
            entry.size, entry.mode, entry.mtime = len(data), mode, _epoch()
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = ""
            tar.addfile(entry, io.BytesIO(data))
    with open(pathlib.Path(sdist_directory) / name, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=0, compresslevel=9) as packed:
            packed.write(raw.getvalue())
    return name
