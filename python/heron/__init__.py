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

from ._heron import Outcome, __version__, run_case, run_cases, run_lines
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
    "trace_case",
]
