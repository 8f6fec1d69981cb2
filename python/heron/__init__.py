"""heron: the area of a triangle from its three sides, exactly as the legacy program computes it.

Each case is the content of an ``input.txt``; heron reads three sides from it,
computes the area by Heron's formula in 80-bit extended precision (a software
x87 unit, the same bytes on any processor) and writes ``s=`` and the area with
two decimals to ``output.txt``; on an error it prints a report instead and ends
with the error number as its exit status. This module runs cases in memory,
without files or processes:

    >>> import heron
    >>> heron.run_case(b"3 4 5")
    Outcome(status=0, report=b'', output=b's=6.00\\r\\n')
    >>> heron.run_case(b"3,4,5").report
    b'Runtime error 106 at 00401057\\r\\n'
    >>> [o.line for o in heron.run_cases([b"3 4 5", b"1 2 10"], threads=2)]
    ['s=6.00', 'Runtime error 207 at 004010A5']
    >>> heron.run_lines(["3 4 5\\n", "1e200 1e200 1e200\\n"])
    ['s=6.00', 'Runtime error 205 at 004010A5']
    >>> heron.run_text(b"3 4 5\\r\\n1 2 10\\n\\n")
    b's=6.00\\nRuntime error 207 at 004010A5\\ns=0.00\\n'

heron.dask.run_text_files runs files of lines on a Dask cluster.

Input: bytes of value 32 or less separate tokens (a token is at most 64
bytes); the first three tokens are the sides; the end of the input or a
Ctrl-Z byte ends it, and a missing side reads as 0. A number is an optional
sign, digits, an optional fraction and an optional exponent (``5.``, ``.5``,
``+.5e+1``); anything else is error 106. Areas of 2**120 and more are written
in scientific form (``s= 6.0E+0036``).

Run-time errors (Outcome.status, and the number and address in Outcome.report):

  error  cause                                                    address
  106    a token is not a number (``3,4,5``, a byte-order mark)   00401057
  205    a number overflows as it is converted (``1e5000``), or   0040103C
         a side does not fit a double (``1e400``)
  207    one side +inf and another -inf (``1e6000 -1e6000 1``)    00401079
  205    the half-perimeter does not fit a double (``1.5e308``    00401079
         x3)
  207    no such triangle: the square root of a negative product  004010A5
         (``1 2 10``), or inf - inf (``1e6000 1 1``)
  205    the area does not fit a double (``1e200`` x3)            004010A5

A fault while the sides are read wins over a pending 106 (``abc 1e400 1``
gives 205). An in-memory run never fails on a file, so the heron program's
other statuses (operating-system codes such as 2 file not found, 5 access
denied, 32 sharing violation, 112 disk full; 105 for output.txt of an unusable
kind; 200 and up for processor faults) do not occur here.

Outcome.output is None when the run ended before output.txt was opened (every
error above): the heron program leaves an existing output.txt untouched then.
"""

from __future__ import annotations  # the annotations of 3.10 on 3.8 and 3.9

import sys
from collections.abc import Iterable

from . import _heron
from ._heron import Outcome, __version__
from .trace import PortPath, Trace, TraceStep, trace_case

__all__ = [
    "Outcome",
    "PortPath",
    "Trace",
    "TraceStep",
    "__version__",
    "run_case",
    "run_cases",
    "run_lines",
    "run_text",
    "trace_case",
]

# The functions are defined here, over the compiled ones, so that help(),
# inspect.signature and a wrong call (a missing or extra argument) read as
# Python functions do; the compiled part checks the values.


def run_case(data: bytes | bytearray | memoryview) -> Outcome:
    """What heron does in a folder whose input.txt holds `data` and where every
    file operation succeeds, as an Outcome."""
    return _heron.run_case(data)


def run_cases(cases: Iterable[bytes | bytearray | memoryview], threads: int | None = None) -> list[Outcome]:
    """run_case for every item of the iterable `cases` (each bytes, bytearray
    or memoryview), in order, as a list of Outcome.

    The cases run on `threads` threads (None: one per processor; at most 1024)
    without the interpreter lock; the results are the same for every number of
    threads. Ctrl-C stops the call within milliseconds.
    """
    return _heron.run_cases(cases, threads)


def run_lines(lines: Iterable[str | bytes | bytearray | memoryview], threads: int | None = None) -> list[str]:
    """Line mode, as heron-batch: each item of `lines` is one case's input.txt,
    with or without its final line break (one trailing "\\n" is dropped).

    str items are taken as Latin-1 bytes (as read with encoding="latin-1").
    Returns, in order, the line heron-batch prints for each case: the output
    line ("s=6.00") or the report ("Runtime error 106 at 00401057"), without
    CR LF. Threads as run_cases. For many lines, run_text is faster: it makes
    no Python object per case.
    """
    return _heron.run_lines(lines, threads)


def run_text(data: bytes | bytearray | memoryview, threads: int | None = None) -> bytes:
    """heron-batch's line mode from bytes to bytes: what `heron-batch FILE`
    prints for a file holding `data`.

    Each line of `data` is one case: the bytes up to an LF (a CR before it is
    part of the line, and reads as a separator), and the bytes after the last
    LF when there are any. The result holds one line per case, each ended by
    LF: the output line ("s=6.00") or the report line ("Runtime error 106 at
    00401057"). No Python object is made per case. Threads as run_cases.
    """
    return _heron.run_text(data, threads)


# 3.10 and later evaluate the annotations, so that signatures show them as
# without the future import; on 3.8 and 3.9, which cannot (`X | Y` is 3.10's),
# they stay text.
if sys.version_info >= (3, 10):
    for _function in (run_case, run_cases, run_lines, run_text, trace_case):
        _function.__annotations__ = {name: eval(text, _function.__globals__)  # noqa: S307
                                     for name, text in _function.__annotations__.items()}
    del _function
