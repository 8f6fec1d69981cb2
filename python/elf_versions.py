"""The C library a Linux shared object needs, read from its ELF symbol versions.

A wheel's manylinux_2_N tag says which glibc it runs on: N is the newest
GLIBC_2.N version among the symbol versions the object needs (its
.gnu.version_r section, what `readelf -V` lists), as the tools of that
ecosystem compute it. Python's standard library only; no tool is run.
"""

import struct
import sys

# e_machine: the architecture's name in a platform tag.
MACHINES = {62: "x86_64", 183: "aarch64", 3: "i686", 40: "armv7l", 243: "riscv64", 22: "s390x"}
SHT_GNU_VERNEED = 0x6FFFFFFE


class NotAnObject(ValueError):
    pass


def needed_versions(data):
    """(machine, {library: [version names]}) for the bytes of an ELF shared object.
    Raises NotAnObject (a ValueError) for anything else, however damaged."""
    try:
        return _needed_versions(data)
    except (IndexError, struct.error) as error:
        raise NotAnObject(f"damaged ELF object ({error})") from None


def _needed_versions(data):
    if len(data) < 0x40 or data[:4] != b"\x7fELF" or data[4] not in (1, 2) or data[5] not in (1, 2):
        raise NotAnObject("not an ELF object")
    wide = data[4] == 2
    order = "<" if data[5] == 1 else ">"

    def read(fmt, offset):
        size = struct.calcsize(order + fmt)
        if offset < 0 or offset + size > len(data):
            raise NotAnObject("truncated ELF object")
        return struct.unpack_from(order + fmt, data, offset)

    (machine,) = read("H", 18)
    if wide:
        section_offset, = read("Q", 0x28)
        entry_size, count, names_index = read("HHH", 0x3A)
        header = "IIQQQQIIQQ"
    else:
        section_offset, = read("I", 0x20)
        entry_size, count, names_index = read("HHH", 0x2E)
        header = "IIIIIIIIII"
    sections = [read(header, section_offset + i * entry_size) for i in range(count)]

    def string(section, offset):
        start = sections[section][4] + offset
        end = data.find(b"\0", start)
        if end < 0:
            raise NotAnObject("unterminated string")
        return data[start:end].decode("ascii", "replace")

    needed = {}
    for _, kind, _, _, offset, size, link, info, _, _ in sections:
        if kind != SHT_GNU_VERNEED:
            continue
        entry = offset
        for _ in range(info):  # sh_info: the number of entries
            _, aux_count, file_name, aux, following = read("HHIII", entry)
            names = needed.setdefault(string(link, file_name), [])
            at = entry + aux
            for _ in range(aux_count):
                _, _, _, name, aux_next = read("IHHII", at)
                names.append(string(link, name))
                at += aux_next
            if following == 0:
                break
            entry += following
    return MACHINES.get(machine, f"machine{machine}"), needed


def manylinux_tag(path):
    """The wheel platform tag for the shared object at `path`: manylinux_2_N_<arch>.

    Refuses an object that needs the C++ runtime's own symbol versions (the
    module links it in) or no glibc version at all."""
    with open(path, "rb") as f:
        machine, needed = needed_versions(f.read())
    versions = [name for names in needed.values() for name in names]
    foreign = [name for name in versions if name.startswith(("GLIBCXX_", "CXXABI_"))]
    if foreign:
        raise ValueError(f"{path} needs the shared C++ runtime ({', '.join(sorted(set(foreign)))})")
    glibc = [tuple(int(part) for part in name[len("GLIBC_"):].split("."))
             for name in versions if name.startswith("GLIBC_2.")]
    if not glibc:
        raise ValueError(f"{path} needs no glibc symbol version")
    newest = max(glibc)
    return f"manylinux_{newest[0]}_{newest[1]}_{machine}"


if __name__ == "__main__":
    for argument in sys.argv[1:]:
        print(manylinux_tag(argument), argument)
