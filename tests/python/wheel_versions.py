"""Installs the module as a wheel into a fresh venv of each CPython from 3.8
to 3.13 on this machine (pip --no-index) and runs the module's suites there,
against the installed package; or, with --sdist, builds the sdist in a fresh
venv with `pip install --no-index --no-build-isolation` and runs a suite
against what pip built. Exit 77 (skipped) when no interpreter is found, with
the reason for each version missing.

    wheel_versions.py BUILD_DIR [--sdist | --aarch64]

With --aarch64, the aarch64 wheel (python/make_dists.py, the cross compiler)
runs under qemu-aarch64 with the python3 of an arm64 Debian root
(HERON_ARM64_ROOT, default ~/.cache/heron/roots/bullseye-arm64-python): its
doc examples, and run_text, run_lines and run_cases give BUILD_DIR's
heron-batch lines for 10,000 generated cases.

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
    """A fresh venv of `python`: its interpreter, and the pip command that
    installs into it. That is the interpreter's own pip pointed at the venv
    (pip's --python, from 22.3) where it has one: ensurepip putting a pip of
    its own into each venv takes some 9 s of processor time."""
    if subprocess.run([python, "-m", "pip", "--version"], capture_output=True).returncode == 0:
        subprocess.run([python, "-m", "venv", "--without-pip", str(folder)], check=True, stdout=subprocess.DEVNULL)
        inner = folder / "bin" / "python"
        return inner, [python, "-m", "pip", "--python", str(inner)]
    subprocess.run([python, "-m", "venv", str(folder)], check=True, stdout=subprocess.DEVNULL)
    inner = folder / "bin" / "python"
    return inner, [str(inner), "-m", "pip"]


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
    if "--aarch64" in sys.argv[2:]:
        return aarch64(build)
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
            inner, pip = venv(python, folder)
            subprocess.run([*pip, "install", "--quiet", "--no-index", "--no-cache-dir", str(wheel)],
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
    inner, pip = venv(sys.executable, folder)
    env = {**env, "CMAKE_BUILD_PARALLEL_LEVEL": "4"}
    env.pop("HERON_BUILD_TREE", None)
    subprocess.run([*pip, "install", "--quiet", "--no-index", "--no-cache-dir",
                    "--no-build-isolation", str(scratch / name)], check=True, env=env)
    return run_suites(inner, folder, ["test_module.py", "test_text.py"], env)


AARCH64_CHECK = r"""
import doctest, sys, heron
assert heron.__file__.startswith(sys.argv[1]), heron.__file__
failed, attempted = doctest.testmod(heron)
assert failed == 0 and attempted > 0, (failed, attempted)
data = open(sys.argv[2], "rb").read()
text = heron.run_text(data)
lines = data.split(b"\n")[:-1]
assert heron.run_lines(lines) == text.decode("latin-1").splitlines()
assert [o.line for o in heron.run_cases(lines)] == heron.run_lines(lines)
sys.stdout.buffer.write(text)
"""


def aarch64(build):
    """The aarch64 wheel on an arm64 CPython under qemu, against this build's heron-batch."""
    root = Path(os.environ.get("HERON_ARM64_ROOT", os.path.expanduser("~/.cache/heron/roots/bullseye-arm64-python")))
    pythons = sorted(root.glob("usr/bin/python3.[0-9]*"))
    missing = [what for what, ok in [("qemu-aarch64", shutil.which("qemu-aarch64")),
                                     ("aarch64-linux-gnu-g++", shutil.which("aarch64-linux-gnu-g++")),
                                     (f"an arm64 root with python3 at {root} (HERON_ARM64_ROOT)", pythons)] if not ok]
    if missing:
        print("skipped: needs " + ", ".join(missing))
        return SKIPPED
    sys.path.insert(0, str(HERE))
    from conftest import random_inputs  # noqa: E402

    scratch = Path(tempfile.mkdtemp(prefix="heron-aarch64-"))
    try:
        made = subprocess.run([sys.executable, str(SOURCE / "python" / "make_dists.py"), str(scratch / "dist"),
                               "--only", "aarch64"], capture_output=True, text=True)
        if made.returncode != 0:
            print(made.stdout, made.stderr)
            return 1
        wheel = next((scratch / "dist").glob("*_aarch64.whl"))
        unpacked = scratch / "site"
        import zipfile
        with zipfile.ZipFile(wheel) as archive:
            archive.extractall(unpacked)
        cases = scratch / "cases.txt"
        cases.write_bytes(b"".join(c.replace(b"\n", b" ") + b"\n" for c in random_inputs(10000, 77)))
        env = {"PYTHONPATH": str(unpacked), "PYTHONDONTWRITEBYTECODE": "1", "PATH": "/usr/bin:/bin"}
        done = subprocess.run(["qemu-aarch64", "-L", str(root), str(pythons[-1]), "-c", AARCH64_CHECK,
                               str(unpacked), str(cases)], capture_output=True, env=env, timeout=600)
        if done.returncode != 0:
            print(done.stderr.decode(errors="replace"))
            return 1
        expected = subprocess.run([os.environ["HERON_BATCH"], str(cases)], capture_output=True, check=True).stdout
        same = done.stdout == expected
        print(f"{wheel.name} under {pythons[-1].name} (qemu): doc examples passed; 10,000 cases "
              + ("as heron-batch gives them" if same else "DIFFER from heron-batch"))
        return 0 if same else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
