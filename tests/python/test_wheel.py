"""The wheel and the sdist as made from this build tree: the manylinux tag is
the newest glibc symbol version the module needs (as readelf lists them), the
archives are the same bytes twice, and the ELF reader answers any file with a
tag or a ValueError."""

import base64
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tarfile
import zipfile
from pathlib import Path

import pytest

import heron
from heron import _heron

SOURCE = Path(os.environ.get("HERON_SOURCE_DIR", Path(__file__).parents[2]))
sys.path.insert(0, str(SOURCE / "python"))
import elf_versions  # noqa: E402
import wheel_backend  # noqa: E402

MODULE = Path(_heron.__file__)


def readelf_glibc_versions(path):
    """The GLIBC_2.N versions `readelf -V` lists among what the object needs."""
    readelf = shutil.which("readelf")
    if readelf is None:
        pytest.skip("readelf is not installed (apt-get install binutils)")
    text = subprocess.run([readelf, "-V", "--wide", str(path)], capture_output=True, text=True, check=True).stdout
    needs = text[text.index("Version needs section"):]
    return {word for word in needs.split() if word.startswith("GLIBC_2.")}


def test_the_tag_is_the_newest_glibc_version_the_module_needs():
    versions = readelf_glibc_versions(MODULE)
    newest = max(tuple(int(p) for p in v[len("GLIBC_"):].split(".")) for v in versions)
    machine = elf_versions.needed_versions(MODULE.read_bytes())[0]
    assert elf_versions.manylinux_tag(MODULE) == f"manylinux_{newest[0]}_{newest[1]}_{machine}"
    # Debian 10 and RHEL 8 carry glibc 2.28.
    assert newest <= (2, 28), f"the module needs glibc {newest}: {sorted(versions)}"


def test_the_module_needs_no_shared_cpp_runtime_and_no_libpython():
    _, needed = elf_versions.needed_versions(MODULE.read_bytes())
    assert not any(name.startswith(("libstdc++", "libpython")) for name in needed), needed
    assert MODULE.name == "_heron.abi3.so"


@pytest.mark.parametrize("data", [
    b"", b"\x7fEL", b"\x7fELF", b"\x7fELF\x02\x01" + b"\0" * 10, b"\x7fELF\x03\x01" + b"\0" * 64,
    b"#!/bin/sh\n", b"\x7fELF\x02\x01\x01" + b"\xff" * 200, b"\x7fELF\x01\x02\x01" + b"\xff" * 200,
])
def test_the_elf_reader_refuses_what_is_no_object(data):
    with pytest.raises(ValueError):
        elf_versions.needed_versions(data)


def test_the_elf_reader_answers_any_damaged_module_with_a_result_or_a_value_error():
    original = MODULE.read_bytes()
    rng = random.Random(31)
    damaged = [original[:rng.randrange(len(original))] for _ in range(40)]
    for _ in range(40):
        data = bytearray(original)
        for _ in range(rng.randrange(1, 50)):
            # The headers and the tables they point to are near the ends.
            at = rng.choice([rng.randrange(256), rng.randrange(len(data) - 8192, len(data))])
            data[at] = rng.randrange(256)
        damaged.append(bytes(data))
    for data in damaged:
        try:
            elf_versions.needed_versions(data)
        except ValueError:
            pass


@pytest.fixture
def build_tree(monkeypatch):
    build = os.environ.get("HERON_BUILD_DIR")
    if not build:
        pytest.skip("HERON_BUILD_DIR unset (run by CTest)")
    if not shutil.which("strip"):
        pytest.skip("strip is not installed (apt-get install binutils)")
    monkeypatch.setenv("HERON_BUILD_TREE", build)
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1700000000")
    return Path(build)


def test_the_wheel_holds_the_package_with_its_tag_and_hashes(build_tree, tmp_path):
    name = wheel_backend.pack_wheel(tmp_path, MODULE, heron.__version__)
    tag = "cp38-abi3-" + elf_versions.manylinux_tag(MODULE)
    assert name == f"heron-{heron.__version__}-{tag}.whl"
    with zipfile.ZipFile(tmp_path / name) as wheel:
        names = wheel.namelist()
        info = f"heron-{heron.__version__}.dist-info"
        assert f"heron/{MODULE.name}" in names and "heron/__init__.pyi" in names and "heron/py.typed" in names
        assert f"Tag: {tag}\n" in wheel.read(f"{info}/WHEEL").decode()
        assert "Requires-Python: >=3.8\n" in wheel.read(f"{info}/METADATA").decode()
        for line in wheel.read(f"{info}/RECORD").decode().splitlines():
            path, digest, size = line.split(",")
            if path.endswith("RECORD"):
                continue
            data = wheel.read(path)
            assert digest == "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
            assert int(size) == len(data)


def test_the_wheel_and_the_sdist_are_the_same_bytes_twice(build_tree, tmp_path):
    made = []
    for run in ("one", "two"):
        folder = tmp_path / run
        folder.mkdir()
        wheel = wheel_backend.pack_wheel(folder, MODULE, heron.__version__)
        sdist = wheel_backend.build_sdist(folder)
        made.append([(folder / wheel).read_bytes(), (folder / sdist).read_bytes()])
    assert made[0] == made[1]
    with tarfile.open(tmp_path / "one" / sdist) as archive:
        names = archive.getnames()
    root = sdist[:-len(".tar.gz")]
    for needed in ("PKG-INFO", "pyproject.toml", "CMakeLists.txt", "python/wheel_backend.py", "src/lib/CMakeLists.txt",
                   "include/heron/heron.h", "python/heron/__init__.pyi"):
        assert f"{root}/{needed}" in names
    assert not any("/build/" in n or "__pycache__" in n or "/tests/" in n for n in names)
