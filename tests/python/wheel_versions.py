"""Installs the module as a wheel into a fresh venv of each CPython from 3.8
to 3.13 on this machine (pip --no-index) and runs the module's suites there,
against the installed package; or, with --sdist, builds the sdist in a fresh
venv with `pip install --no-index --no-build-isolation` and runs a suite
against what pip built. Exit 77 (skipped) when no interpreter is found, with
the reason for each version missing.

    wheel_versions.py BUILD_DIR [--sdist]

The wheel is packed from BUILD_DIR's module (its test functions included,
so that the Ctrl-C suite runs too). pytest is Debian's (pure Python),
reached by every venv through a folder of links to it and what it imports.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parents[1]
sys.path.insert(0, str(SOURCE / "python"))
import wheel_backend  # noqa: E402

SKIPPED = 77
VERSIONS = os.environ.get("HERON_PY_VERSIONS", "3.8 3.9 3.10 3.11 3.12 3.13").split()
SUITES = ["test_module.py", "test_text.py", "test_interrupt.py", "test_trace.py"]
# Debian's pytest and the pure-Python packages it imports.
PYTEST_PARTS = ["pytest", "_pytest", "pluggy", "iniconfig", "packaging", "attr", "attrs", "py.py", "py",
                "exceptiongroup", "tomli"]
DEBIAN_PACKAGES = Path("/usr/lib/python3/dist-packages")


def interpreter(version):
    """A CPython `version` on this machine: Debian's, or a version manager's."""
    found = shutil.which(f"python{version}", path="/usr/bin")
    if found:
        return found
    candidates = sorted(glob.glob(os.path.expanduser(f"~/.pyenv/versions/{version}.*/bin/python{version}")))
    return candidates[-1] if candidates else None


def pytest_folder(scratch):
    folder = scratch / "pytest"
    folder.mkdir()
    for part in PYTEST_PARTS:
        if (DEBIAN_PACKAGES / part).exists():
            (folder / part).symlink_to(DEBIAN_PACKAGES / part)
    return folder if (folder / "pytest").exists() else None


def venv(python, folder):
    subprocess.run([python, "-m", "venv", str(folder)], check=True, stdout=subprocess.DEVNULL)
    return folder / "bin" / "python"


def run_suites(python, venv_folder, tests, env):
    """The suites under the venv's interpreter, from a folder outside the sources."""
    check = (f"import heron, sys; assert heron.__file__.startswith({str(venv_folder)!r}), heron.__file__; "
             "print(sys.version.split()[0], heron.__version__, heron.run_case(b'3 4 5').line)")
    done = subprocess.run([str(python), "-c", check], env=env, cwd=venv_folder)
    if done.returncode != 0:
        return done.returncode
    # Debian's pytest of 2023 warns of its own calls under newer interpreters.
    return subprocess.run([str(python), str(HERE / "run_pytest.py"), "-W", "ignore::DeprecationWarning",
                           *[str(HERE / t) for t in tests]],
                          env=env, cwd=venv_folder).returncode


def main():
    build = Path(sys.argv[1]).resolve()
    sdist_mode = "--sdist" in sys.argv[2:]
    scratch = Path(tempfile.mkdtemp(prefix="heron-wheels-"))
    try:
        tests = pytest_folder(scratch)
        if tests is None:
            print("skipped: Debian's pytest is not installed (apt-get install python3-pytest)")
            return SKIPPED
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "HERON_BUILD_DIR", "PYTHONHOME")}
        env["PYTHONPATH"] = str(tests)
        env["PYTHONDONTWRITEBYTECODE"] = "1"
        env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
        if sdist_mode:
            return sdist(build, scratch, env)
        module = build / "python" / "heron" / wheel_backend.MODULE
        wheel = scratch / wheel_backend.pack_wheel(scratch, module, (build / "heron-version.txt").read_text().strip())
        failed, ran = [], 0
        for version in VERSIONS:
            python = interpreter(version)
            if python is None:
                print(f"skipped CPython {version}: not on this machine (Debian's python{version}, ~/.pyenv/versions/{version}.*)")
                continue
            folder = scratch / f"venv-{version}"
            print(f"CPython {version}: {python}", flush=True)
            inner = venv(python, folder)
            subprocess.run([str(inner), "-m", "pip", "install", "--quiet", "--no-index", "--no-cache-dir", str(wheel)],
                           check=True, env=env)
            ran += 1
            if run_suites(inner, folder, SUITES, env) != 0:
                failed.append(version)
        if failed:
            print("failed under CPython", ", ".join(failed))
            return 1
        return 0 if ran else SKIPPED
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def sdist(build, scratch, env):
    """The sdist made from the sources, built by pip in a fresh venv of Debian's interpreter."""
    if not shutil.which("cmake") or not shutil.which("c++"):
        print("skipped: building the sdist needs cmake and a C++ compiler")
        return SKIPPED
    os.environ["HERON_BUILD_TREE"] = str(build)  # its version
    name = wheel_backend.build_sdist(scratch)
    folder = scratch / "venv-sdist"
    inner = venv(sys.executable, folder)
    env = {**env, "CMAKE_BUILD_PARALLEL_LEVEL": "4"}
    env.pop("HERON_BUILD_TREE", None)
    subprocess.run([str(inner), "-m", "pip", "install", "--quiet", "--no-index", "--no-cache-dir",
                    "--no-build-isolation", str(scratch / name)], check=True, env=env)
    return run_suites(inner, folder, ["test_module.py", "test_text.py"], env)


if __name__ == "__main__":
    sys.exit(main())
