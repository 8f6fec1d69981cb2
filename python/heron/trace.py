"""heron.trace_case: why a case gives what it gives.

The steps are read from the run itself (the library's trace_case): each token as
read, its 80-bit value and the double it is stored as, each operation of the
formula in the program's order with its operands, 80-bit result and flags, the
render, the end; beside them, the same input through a plain double port
(strtod, double, "%.2f") and a long double port (strtold, long double with double
variables, "%.2Lf"), and the first step where each leaves the program's path.
"""

from __future__ import annotations  # the annotations of 3.10 on 3.8 and 3.9

from dataclasses import dataclass

from ._heron import _quote, _trace_case


@dataclass(frozen=True)
class TraceStep:
    """One step of the run. 80-bit values are ints: sign and exponent (16 bits) above
    the 64-bit significand, so ``hex(v)`` shows the register's bits."""

    kind: str  # read, store, add, subtract, multiply, divide, square_root, render
    variable: str | None  # a, b, c, p or s for read, store and render
    completed: bool  # False: the run ended inside this step (a fault)
    flags: tuple[str, ...]  # the exception flags this step raised
    operands: tuple[int, ...]
    result: int | None  # read and arithmetic: the 80-bit result
    result_digits: str | None  # its 21 significant digits
    stored: float | None  # store: the double stored
    token: bytes | None  # read: the token's bytes
    token_offset: int | None
    io_result: int | None  # read: the pending I/O result after it (106: not a number)
    text: bytes | None  # render: what the render wrote
    double_port: float  # the double port's value at this step
    double_port_same: bool  # it is the program's value rounded to double
    long_double_port: str  # the long double port's value, about 21 digits
    long_double_port_same: bool


@dataclass(frozen=True)
class PortPath:
    """A port's own result line, and where it leaves the program's path."""

    line: str  # "s=" and the area printed with "%.2f" or "%.2Lf"
    first_departure: int | None  # index into Trace.steps, or None
    same_line: bool  # the line equals the program's Trace.line


@dataclass(frozen=True, repr=False)
class Trace:
    """The trace of one case; ``repr`` is the readable table heron-batch --trace prints."""

    input: bytes
    steps: tuple[TraceStep, ...]
    status: int
    report: bytes
    output: bytes | None  # None: output.txt is left untouched
    line: str  # the line heron-batch prints: the output line or the report
    double_port: PortPath
    long_double_port: PortPath
    text: str

    def __repr__(self) -> str:
        # Escaped as the table below it and heron-batch escape bytes (one
        # escaper); an input cut after 60 bytes ends in ".." past its quote.
        shown = _quote(self.input, 60)
        line = _quote(self.line.encode("latin-1"), 80)
        return f"Trace({shown}, status={self.status}, line={line})\n{self.text}"


def trace_case(data: bytes | bytearray | memoryview) -> Trace:
    """The trace of the case whose input.txt holds `data`; its end (status,
    report, output) is exactly run_case(data)'s."""
    raw = _trace_case(data)
    return Trace(
        input=bytes(data),
        steps=tuple(TraceStep(**step) for step in raw["steps"]),
        status=raw["status"],
        report=raw["report"],
        output=raw["output"],
        line=raw["line"],
        double_port=PortPath(**raw["double_port"]),
        long_double_port=PortPath(**raw["long_double_port"]),
        text=raw["text"],
    )
