from collections.abc import Iterable
from typing import final

__version__: str

_Bytes = bytes | bytearray | memoryview

@final
class Outcome:
    """What one run of heron does with a case's input.txt (read-only)."""

    @property
    def status(self) -> int:
        """Exit status: 0 after a normal run, else the run-time error number (1 to 255)."""
    @property
    def report(self) -> bytes:
        """The report line with its CR LF, or b'' when the run succeeded."""
    @property
    def output(self) -> bytes | None:
        """The bytes of output.txt after the run, or None when the run leaves it untouched."""
    @property
    def line(self) -> str:
        """The line heron-batch prints for this case (no CR LF)."""
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def run_case(data: _Bytes) -> Outcome:
    """What heron does in a folder whose input.txt holds `data` and where every
    file operation succeeds, as an Outcome."""

def run_cases(cases: Iterable[_Bytes], threads: int | None = None) -> list[Outcome]:
    """run_case for every case, in order, on `threads` threads (None: one per processor; at most 1024)."""

def run_lines(lines: Iterable[str | _Bytes], threads: int | None = None) -> list[str]:
    """Line mode, as heron-batch: the printed line for each case's line (str taken as Latin-1)."""

def run_text(data: _Bytes, threads: int | None = None) -> bytes:
    """heron-batch's line mode from bytes to bytes: one result line, ended by LF, per line of `data`."""

@final
class TraceStep:
    """One step of a traced run; 80-bit values are ints (sign and exponent above the significand)."""

    kind: str
    variable: str | None
    completed: bool
    flags: tuple[str, ...]
    operands: tuple[int, ...]
    result: int | None
    result_digits: str | None
    stored: float | None
    token: bytes | None
    token_offset: int | None
    io_result: int | None
    text: bytes | None
    double_port: float
    double_port_same: bool
    long_double_port: str
    long_double_port_same: bool

@final
class PortPath:
    """A port's result line and the first step where it leaves the program's path."""

    line: str
    first_departure: int | None
    same_line: bool

@final
class Trace:
    """The trace of one case; repr() is the readable table heron-batch --trace prints."""

    input: bytes
    steps: tuple[TraceStep, ...]
    status: int
    report: bytes
    output: bytes | None
    line: str
    double_port: PortPath
    long_double_port: PortPath
    text: str

def trace_case(data: _Bytes) -> Trace:
    """The trace of the case whose input.txt holds `data`; its end is run_case(data)'s."""
