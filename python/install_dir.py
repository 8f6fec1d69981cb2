"""Prints where the heron package installs under an install prefix, relative to it.

For /usr and /usr/local (also as the end of a staging folder, as a package
build installs into <stage>/usr): the directory this interpreter searches
there, so that the install is importable at once. For any other prefix: the
standard layout, lib/python3.X/site-packages.
"""

import os
import sys
import sysconfig


def searched_directory(prefix):
    """The interpreter's package directory under `prefix` that is on sys.path, if any."""
    searched = {os.path.normpath(p) for p in sys.path if p}
    for scheme in ("deb_system", sysconfig.get_default_scheme(), "posix_prefix"):
        if scheme not in sysconfig.get_scheme_names():
            continue
        for path in (sysconfig.get_path("platlib", scheme),
                     sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix})):
            path = os.path.normpath(path)
            if path in searched and os.path.commonpath([path, prefix]) == prefix:
                return os.path.relpath(path, prefix)
    return None


prefix = os.path.normpath(os.path.abspath(sys.argv[1]))
for system_prefix in ("/usr/local", "/usr"):
    if prefix == system_prefix or prefix.endswith(system_prefix):
        relative = searched_directory(system_prefix)
        if relative:
            print(relative)
            break
else:
    print(os.path.relpath(sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix}), prefix))
