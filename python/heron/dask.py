"""Files of lines through heron on a Dask cluster, as ``heron-batch FILE...`` does on one machine.

    from distributed import Client
    import heron.dask

    if __name__ == "__main__":  # worker processes import this file again
        with Client("scheduler-address:8786"):  # or Client() for a local cluster
            paths = heron.dask.run_text_files("corpus/*.txt", "results")
        # ['/home/me/results/00000.txt', '/home/me/results/00001.txt', ...]

The files are read as blocks of bytes (a whole file, or ``blocksize`` bytes
of one cut after a line feed) and each block goes to heron.run_text, which
makes no Python object per line, in the task that read it. Each block gives one output file, named by
its index so that the files in name order hold the results in input order:
one line per input line, the output line (``s=6.00``) or heron's report line
(``Runtime error 106 at 00401057``), as ``heron-batch`` prints it.

The output folder holds exactly this run's results and its manifest,
``_heron_manifest.json``: the names the run writes, written before any part
and again, marked complete, after the last. A folder that holds anything
already is refused unless ``overwrite=True``, which first removes what the
manifest of an earlier run names, and refuses a folder holding anything else;
a folder that holds or contains the inputs is always refused. Each part is
written under a hidden temporary name and renamed when complete. The files are read and written by the
workers through fsspec, so ``pattern`` and ``output_dir`` may name any
storage fsspec reaches that every worker sees (a shared file system, S3,
...).
"""

from __future__ import annotations

import json
import os
import posixpath
import uuid
from collections.abc import Iterable

import dask
from dask.bytes import read_bytes
from dask.core import flatten
from dask.delayed import Delayed
from dask.optimization import fuse_linear
from dask.utils import ensure_dict
from fsspec.core import url_to_fs
from fsspec.implementations.local import LocalFileSystem

from ._heron import run_lines, run_text

__all__ = ["run_text_files", "run_partition"]

# The names a run writes (parts and their temporaries), listed before the
# first part is written and marked complete after the last, as the big data
# tools' _SUCCESS: a later overwrite removes only what a manifest names.
MANIFEST = "_heron_manifest.json"


def run_partition(lines: Iterable[str | bytes], threads: int | None = 1) -> list[str]:
    """The text of one output file for a partition of lines (for a Dask bag of lines)."""
    results = run_lines(lines, threads)
    return ["\n".join(results) + "\n"] if results else []


def _write_part(block: bytes, fs, temporary: str, final: str, threads: int | None) -> str:
    text = run_text(block, threads)
    with fs.open(temporary, "wb") as part:
        part.write(text)
    if isinstance(fs, LocalFileSystem):
        fs.mv_file(temporary, final)  # a rename: fsspec's mv copies the file, then deletes it
    else:
        fs.mv(temporary, final)
    return final


def _read_with_write(dsk, keys):
    """A graph pass: each block's read in one task with its write, on the
    worker that writes it; half the tasks to schedule, and no block sent
    from the worker that read it to another."""
    fused, _ = fuse_linear(ensure_dict(dsk), list(flatten(keys)), rename_keys=False)
    return fused


def _read_manifest(fs, root: str) -> set[str]:
    """The names an earlier run's manifest says it wrote, itself included."""
    path = posixpath.join(root, MANIFEST)
    try:
        manifest = json.loads(fs.cat_file(path))
        names = set(manifest["parts"]) | set(manifest["temporaries"])
    except (ValueError, KeyError, TypeError) as error:
        raise FileExistsError(f"output_dir {root!r} holds a damaged {MANIFEST} ({error}); not removing anything") from None
    if not all(isinstance(name, str) and name == posixpath.basename(name) and name not in ("", ".", "..")
               for name in names):
        raise FileExistsError(f"output_dir {root!r} holds a {MANIFEST} naming other folders; not removing anything")
    return names | {MANIFEST}


def _prepare_folder(fs, root: str, overwrite: bool) -> None:
    """Makes `root` an empty folder, or refuses before removing anything."""
    if fs.exists(root):
        if not fs.isdir(root):
            raise NotADirectoryError(f"output_dir {root!r} is a file")
        entries = sorted(fs.ls(root, detail=False))
        if entries:
            names = [posixpath.basename(entry.rstrip("/")) for entry in entries]
            shown = ", ".join(names[:3]) + (", ..." if len(names) > 3 else "")
            if not overwrite:
                raise FileExistsError(f"output_dir {root!r} already holds {len(names)} files ({shown}); "
                                      "pass overwrite=True to replace earlier results")
            known = _read_manifest(fs, root) if MANIFEST in names else set()
            others = [name for name in names if name not in known]
            if others:
                raise FileExistsError(f"output_dir {root!r} holds files that are not results of "
                                      f"run_text_files ({', '.join(others[:3])}); not removing them")
            # The manifest last, so that a removal cut short can be done again.
            fs.rm([entry for entry, name in zip(entries, names) if name != MANIFEST])
            fs.rm(posixpath.join(root, MANIFEST))
    fs.makedirs(root, exist_ok=True)


def _write_manifest(fs, root: str, parts: list[str], temporaries: list[str], complete: bool) -> None:
    text = json.dumps({"complete": complete, "parts": parts, "temporaries": temporaries}, indent=1) + "\n"
    path = posixpath.join(root, MANIFEST)
    temporary = posixpath.join(root, f".{MANIFEST}.partial")
    with fs.open(temporary, "wb") as out:
        out.write(text.encode())
    if isinstance(fs, LocalFileSystem):
        fs.mv_file(temporary, path)
    else:
        fs.mv(temporary, path)


def _same_place(path: str) -> str:
    return os.path.realpath(path) if os.path.isabs(path) else posixpath.normpath(path)


def _refuse_inputs_inside(in_fs, inputs: list[str], out_fs, root: str) -> None:
    """An output folder that is or contains an input's folder would have the
    run remove or mix its own inputs."""
    if type(in_fs) is not type(out_fs):
        return
    local = isinstance(out_fs, LocalFileSystem)
    folder = _same_place(root) if local else posixpath.normpath(root)
    for path in inputs:
        place = _same_place(path) if local else posixpath.normpath(path)
        if place == folder or place.startswith(folder.rstrip("/") + "/"):
            raise ValueError(f"output_dir {root!r} holds the input {path!r}: choose a folder apart from the inputs")


def run_text_files(
    pattern: str | list[str],
    output_dir: str,
    *,
    blocksize: int | str | None = None,
    threads: int | None = 1,
    overwrite: bool = False,
    storage_options: dict | None = None,
    compute: bool = True,
    **compute_options,
) -> list[str] | list[Delayed]:
    """Runs every line of the files matching ``pattern`` and writes the results under ``output_dir``.

    blocksize        None: one part per file; else the bytes of input per part
                     (an int or a string such as "64MiB"), cut after line feeds
    threads          threads for each part's cases on its worker (1 suits a
                     worker of one thread per core; None: one per processor)
    overwrite        False: refuse an output folder that holds any file; True:
                     remove first what an earlier run's manifest names (any
                     other file is still refused, and nothing removed)
    storage_options  options for fsspec, for the input and the output
    compute          True: run now on the current scheduler and return the
                     path of every part written, in order (absolute for a local
                     folder, a URL such as "s3://bucket/out/00000.txt" for other
                     storage); False: return the Dask delayed writes instead
                     (the folder is prepared and the manifest written at
                     once; it is marked complete only by a computed run)
    Other keyword arguments go to ``dask.compute`` (for example ``scheduler=``).
    """
    options = storage_options or {}
    fs, root = url_to_fs(output_dir, **options)
    root = root.rstrip("/") or root
    # The inputs first: a pattern matching nothing fails here, before any
    # folder is made or emptied.
    _, per_file, inputs = read_bytes(pattern, delimiter=b"\n", blocksize=blocksize, sample=False,
                                     include_path=True, **options)
    in_fs, _ = url_to_fs(inputs[0], **options) if inputs else (fs, None)
    _refuse_inputs_inside(in_fs, inputs, fs, root)
    _prepare_folder(fs, root, overwrite)
    blocks = [block for file_blocks in per_file for block in file_blocks]
    width = max(5, len(str(len(blocks) - 1)))
    token = uuid.uuid4().hex[:12]
    names = [f"{index:0{width}d}.txt" for index in range(len(blocks))]
    temporaries = [f".{name}.{token}.partial" for name in names]
    _write_manifest(fs, root, names, temporaries, complete=False)
    writes = [dask.delayed(_write_part, pure=False)(block, fs, posixpath.join(root, temporary),
                                                    posixpath.join(root, name), threads)
              for block, name, temporary in zip(blocks, names, temporaries)]
    if not compute:
        return writes
    optimizations = [_read_with_write, *compute_options.pop("optimizations", ())]
    paths = dask.compute(*writes, optimizations=optimizations, **compute_options)
    _write_manifest(fs, root, names, temporaries, complete=True)
    if isinstance(fs, LocalFileSystem):
        return list(paths)
    return [fs.unstrip_protocol(path) for path in paths]
