"""Builds the Python package's release files into a folder: the wheel for each
Linux architecture the machine can build (x86_64 natively, aarch64 with the
cross compiler aarch64-linux-gnu-g++) and the sdist, the same bytes on every
run from the same commit.

    /usr/bin/python3 python/make_dists.py OUTDIR [--tree x86_64=DIR] [--tree aarch64=DIR] [--only x86_64]

A tree given is an already configured build tree (the release's), else one
is configured under build/ of the sources. Prints the name of each file made.
Writes nothing in OUTDIR but those files.
"""

import argparse
import os
import pathlib
import platform
import shutil
import subprocess
import sys
import sysconfig

HERE = pathlib.Path(__file__).resolve().parent
SOURCES = HERE.parent
sys.path.insert(0, str(HERE))
import wheel_backend  # noqa: E402

ARCHITECTURES = ("x86_64", "aarch64")


def native():
    return platform.machine()


def cross_tree(architecture):
    """A build tree for the module of `architecture` by its cross compiler,
    against this interpreter's headers: the stable ABI's declarations are the
    same for every 64-bit little-endian Linux. Debian's pyconfig.h picks a
    file per architecture; the target's is this machine's."""
    tree = SOURCES / "build" / f"wheel-{architecture}"
    headers = sysconfig.get_paths()["include"]
    native_config = pathlib.Path(sysconfig.get_config_h_filename())
    multiarch = sysconfig.get_config_var("MULTIARCH")
    version = "python%d.%d" % sys.version_info[:2]
    if multiarch and pathlib.Path(f"/usr/include/{multiarch}/{version}/pyconfig.h").exists():
        native_config = pathlib.Path(f"/usr/include/{multiarch}/{version}/pyconfig.h")
    shim = tree / "python-headers" / f"{architecture}-linux-gnu" / version
    shim.mkdir(parents=True, exist_ok=True)
    (shim / "pyconfig.h").write_text(f'#include "{native_config}"\n')
    subprocess.run(["cmake", "-S", str(SOURCES), "-B", str(tree),
                    f"-DCMAKE_TOOLCHAIN_FILE={SOURCES}/cmake/toolchains/{architecture}-linux-gnu.cmake",
                    "-DCMAKE_BUILD_TYPE=Release", "-DHERON_BUILD_TESTS=OFF", "-DHERON_BUILD_PYTHON=ON",
                    "-DHERON_PYTHON_TEST_HOOKS=OFF", "-DHERON_STATIC_RUNTIME=ON", "-DHERON_REPRODUCIBLE=ON",
                    f"-DHERON_PYTHON_CROSS_INCLUDE_DIR={tree / 'python-headers'};{headers}"],
                   check=True, stdout=sys.stderr)
    return tree


def main():
    parser = argparse.ArgumentParser(description="Build the heron wheels and sdist into OUTDIR.")
    parser.add_argument("outdir", type=pathlib.Path)
    parser.add_argument("--tree", action="append", default=[], metavar="ARCH=DIR",
                        help="an already configured build tree for ARCH (x86_64 or aarch64)")
    parser.add_argument("--only", choices=ARCHITECTURES, action="append",
                        help="build only these wheels (default: every one this machine can)")
    args = parser.parse_args()
    trees = {}
    for given in args.tree:
        architecture, _, folder = given.partition("=")
        if architecture not in ARCHITECTURES or not folder:
            parser.error(f"--tree takes ARCH=DIR with ARCH x86_64 or aarch64, not {given!r}")
        trees[architecture] = pathlib.Path(folder).resolve()
    if args.outdir.exists() and not args.outdir.is_dir():
        parser.error(f"{args.outdir} is not a folder")
    args.outdir.mkdir(parents=True, exist_ok=True)

    wanted = args.only or [a for a in ARCHITECTURES
                           if a == native() or a in trees or shutil.which(f"{a}-linux-gnu-g++")]
    made = []
    version_tree = None
    for architecture in wanted:
        if architecture in trees:
            tree = trees[architecture]
        elif architecture == native():
            os.environ.pop("HERON_BUILD_TREE", None)
            tree = wheel_backend._build_tree()
        else:
            tree = cross_tree(architecture)
        strip = "strip" if architecture == native() else f"{architecture}-linux-gnu-strip"
        os.environ["HERON_STRIP"] = strip
        module = wheel_backend._compiled_module(tree)
        made.append(wheel_backend.pack_wheel(args.outdir, module, wheel_backend._version(tree)))
        os.environ.pop("HERON_STRIP")
        version_tree = version_tree or tree
    # The sdist's version is the wheels'.
    os.environ["HERON_BUILD_TREE"] = str(version_tree or wheel_backend._build_tree())
    made.append(wheel_backend.build_sdist(args.outdir))
    for name in made:
        print(name)


if __name__ == "__main__":
    main()
