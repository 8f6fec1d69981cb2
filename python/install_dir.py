"""Prints where the heron package installs for an install prefix, relative to it.

The first of the interpreter's own package directories under the prefix that
the interpreter searches (so that an install into /usr or /usr/local is
importable at once); else the standard layout, lib/python3.X/site-packages.
"""

import os
import sys
import sysconfig

prefix = os.path.normpath(sys.argv[1])
candidates = []
for scheme in ("deb_system", sysconfig.get_default_scheme(), "posix_prefix"):
    if scheme in sysconfig.get_scheme_names():
        path = sysconfig.get_path("platlib", scheme)
        candidates.append(path)
        candidates.append(sysconfig.get_path("platlib", scheme, vars={"base": prefix, "platbase": prefix}))
searched = {os.path.normpath(p) for p in sys.path if p}
for path in candidates:
    path = os.path.normpath(path)
    if path in searched and os.path.commonpath([path, prefix]) == prefix:
        print(os.path.relpath(path, prefix))
        break
else:
    print(os.path.relpath(sysconfig.get_path("platlib", "posix_prefix", vars={"base": prefix, "platbase": prefix}), prefix))
