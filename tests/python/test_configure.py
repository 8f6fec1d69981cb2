"""The module's detection at configure time: a tree configured while pybind11
cannot be imported builds the module on a later configure once it can,
rather than keeping "not found" in its cache."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest


def configure(cmake, source, build, environment, *options):
    done = subprocess.run([cmake, "-S", str(source), "-B", str(build), f"-DPython3_EXECUTABLE={sys.executable}",
                           f"-DHERON_SOURCE_DIR={os.environ['HERON_SOURCE_DIR']}", *options],
                          env=environment, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return (build / "detected.txt").read_text().splitlines(), done.stdout


def test_pybind11_installed_after_the_first_configure_is_found(tmp_path):
    cmake = os.environ.get("HERON_CMAKE") or shutil.which("cmake")
    if not cmake or not os.environ.get("HERON_SOURCE_DIR"):
        pytest.skip("HERON_CMAKE and HERON_SOURCE_DIR unset (run by CTest)")
    source = Path(__file__).with_name("detection")
    # pybind11 hidden: a package of that name that fails to import comes first,
    # and CMake ignores the folders of its package configuration.
    import pybind11

    ignored = {pybind11.get_cmake_dir()} | {f"{prefix}/{lib}/cmake/pybind11" for prefix in ("", "/usr", "/usr/local")
                                            for lib in ("lib", "share", "lib/x86_64-linux-gnu")}
    hidden = tmp_path / "hidden"
    (hidden / "pybind11").mkdir(parents=True)
    (hidden / "pybind11" / "__init__.py").write_text("raise ImportError('hidden for the test')\n")
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}

    build = tmp_path / "build"
    detected, output = configure(cmake, source, build, {**environment, "PYTHONPATH": str(hidden)},
                                 "-DCMAKE_IGNORE_PATH=" + ";".join(sorted(ignored)))
    assert detected[0] == "OFF" and "pybind11 not found" in detected[1], detected
    assert "heron Python module: not built (pybind11 not found" in output

    detected, output = configure(cmake, source, build, environment, "-UCMAKE_IGNORE_PATH")
    assert detected[0] == "ON", detected
    assert "heron Python module: " + sys.executable in output
