"""Files of lines through heron on a Dask cluster, as ``heron-batch FILE...`` does on one machine.

    >>> from distributed import Client
    >>> client = Client("scheduler-address:8786")       # or a LocalCluster
    >>> heron.dask.run_text_files("corpus/*.txt", "results")
    ['results/00000.txt', 'results/00001.txt', ...]

Each line of the input files is one case (its bytes without the line break);
each input partition (a file, or a block of ``blocksize`` bytes of one) gives
one output file, named by its index so that the files in name order hold the
results in input order, one line for each case: the output line (``s=6.00``)
or heron's report line (``Runtime error 106 at 00401057``), as ``heron-batch``
prints it. The files are read and written by the workers, so ``pattern`` and
``output_dir`` must name the same place on every worker (a shared file
system, or any storage fsspec reaches).
"""

from __future__ import annotations

import os
from collections.abc import Iterable

import dask.bag

from ._heron import run_lines

__all__ = ["run_text_files", "run_partition"]


def run_partition(lines: Iterable[str], threads: int | None = 1) -> list[str]:
    """The text of one output file for one partition of lines (as read with Latin-1)."""
    results = run_lines(lines, threads=threads)
    # One string for the whole partition: the writer then makes one call.
    return ["\n".join(results) + "\n"] if results else []


def run_text_files(
    pattern: str | list[str],
    output_dir: str,
    *,
    blocksize: int | str | None = None,
    threads: int | None = 1,
    compute: bool = True,
    **compute_options,
):
    """Runs every line of the files matching ``pattern`` and writes the results under ``output_dir``.

    blocksize  None: one partition per file; else the bytes of input per
               partition (an int or a string such as "64MiB"), cut at line breaks
    threads    threads for each partition's cases on its worker (1 suits a
               worker of one thread per core; None: one per processor)
    compute    True: run now on the current scheduler and return the output
               paths in order; False: return the Dask delayed writes instead
    Other keyword arguments go to ``compute`` (for example ``scheduler=``).
    """
    # Latin-1 maps every byte to one character and back, so any bytes reach
    # heron unchanged; lines end at "\n" alone, as in heron-batch.
    lines = dask.bag.read_text(pattern, blocksize=blocksize, encoding="latin-1", linedelimiter="\n")
    texts = lines.map_partitions(run_partition, threads)
    os.makedirs(output_dir, exist_ok=True)
    width = max(5, len(str(texts.npartitions - 1)))
    return texts.to_textfiles(
        os.path.join(output_dir, "*.txt"),
        name_function=lambda index: f"{index:0{width}d}",
        encoding="ascii",
        compute=compute,
        **compute_options,
    )
