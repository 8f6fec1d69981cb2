"""The module's detection at configure time: a tree configured while the
interpreter's headers cannot be found builds the module on a later configure
once they can, rather than keeping "not found" in its cache."""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest


def configure(cmake, source, build, environment, *options):
    done = subprocess.run([cmake, "-S", str(source), "-B", str(build), f"-DPython3_EXECUTABLE={sys.executable}",
                           f"-DHERON_SOURCE_DIR={os.environ['HERON_SOURCE_DIR']}", *options],
                          env=environment, capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stdout + done.stderr
    return (build / "detected.txt").read_text().splitlines(), done.stdout


def test_headers_installed_after_the_first_configure_are_found(tmp_path):
    cmake = os.environ.get("HERON_CMAKE") or shutil.which("cmake")
    if not cmake or not os.environ.get("HERON_SOURCE_DIR"):
        pytest.skip("HERON_CMAKE and HERON_SOURCE_DIR unset (run by CTest)")
    source = Path(__file__).with_name("detection")
    # The headers hidden: CMake ignores the folder that holds them.
    include = sysconfig.get_paths()["include"]
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}

    build = tmp_path / "build"
    detected, output = configure(cmake, source, build, environment, f"-DCMAKE_IGNORE_PATH={include}")
    assert detected[0] == "OFF" and "headers not found" in detected[1], detected
    assert "heron Python module: not built (Python 3 with its headers not found" in output

    detected, output = configure(cmake, source, build, environment, "-UCMAKE_IGNORE_PATH")
    assert detected[0] == "ON", detected
    assert "heron Python module: stable ABI 3.8, headers of " + sys.executable in output
