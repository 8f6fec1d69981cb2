"""heron.trace_case: its end is run_case's, its steps are plain values, its repr is the table."""

import pytest

import heron
from conftest import EDGE_CASES, case_count, random_inputs, seed


def test_the_traced_end_is_run_case():
    cases = EDGE_CASES + random_inputs(case_count(2000), seed())
    for data in cases:
        trace, outcome = heron.trace_case(data), heron.run_case(data)
        assert (trace.status, trace.report, trace.output, trace.line) == (
            outcome.status, outcome.report, outcome.output, outcome.line), data[:80]


def test_steps_are_plain_values():
    trace = heron.trace_case(b"0.8 2.3 3.1")
    assert [s.kind for s in trace.steps[:6]] == ["read", "store"] * 3
    assert [s.token for s in trace.steps[0:6:2]] == [b"0.8", b"2.3", b"3.1"]
    assert trace.steps[1].stored == 0.8 and trace.steps[1].flags == ("inexact",)
    add = trace.steps[6]
    assert add.kind == "add" and len(add.operands) == 2 and all(type(v) is int for v in add.operands)
    # An 80-bit image: 0x3FFF8000000000000000 is 1.0.
    assert heron.trace_case(b"1 1 1").steps[0].result == 0x3FFF8000000000000000
    assert trace.steps[-1].text == b"0.00"
    # The double port's product of (p - a) p (p - b) (p - c) is negative; the program's is 0.
    assert trace.steps[15].double_port < 0 and trace.steps[15].result == 0
    assert trace.double_port.first_departure == 7 and not trace.double_port.same_line
    assert trace.long_double_port.first_departure is None and trace.long_double_port.line == "s=0.00"


def test_a_fault_ends_the_steps():
    trace = heron.trace_case(b"1e400 1 1")
    assert trace.line == "Runtime error 205 at 0040103C" and trace.output is None
    assert [s.completed for s in trace.steps] == [True, False]
    # 1e400 is an extended value (its conversion only inexact); its store to a double faults.
    assert trace.steps[0].flags == ("inexact",) and trace.steps[1].kind == "store"


def test_repr_is_the_table():
    text = repr(heron.trace_case(bytearray(b"3 4 5")))
    lines = text.splitlines()
    assert lines[0] == 'Trace("3 4 5", status=0, line="s=6.00")'
    assert len(lines) <= 25 and max(map(len, lines)) <= 110
    assert "same path" in lines[-1] and 'output.txt "s=6.00\\r\\n"' in text


def test_bad_arguments():
    with pytest.raises(TypeError):
        heron.trace_case("3 4 5")
    with pytest.raises(TypeError):
        heron.trace_case(None)


def test_heron_batch_json_lines_parse_with_the_documented_fields(heron_batch):
    """Each line of --trace --format json is one JSON object with the documented fields."""
    import json
    import subprocess

    lines = [b"3 4 5", b"0.8 2.3 3.1", b"x \xff", b"1e400 1 1", b"185e45 185e45 185e45"]
    out = subprocess.run([heron_batch, "--trace", "--format", "json"], input=b"\n".join(lines) + b"\n",
                         capture_output=True, check=True).stdout
    objects = [json.loads(line) for line in out.splitlines()]
    assert [o["line_number"] for o in objects] == [1, 2, 3, 4, 5]
    for data, o in zip(lines, objects):
        trace = heron.trace_case(data)
        assert o["input"].encode("latin-1") == data
        assert o["status"] == trace.status and o["result_line"] == trace.line
        assert (o["output"] is None) == (trace.output is None)
        assert [s["step"] for s in o["steps"]] == [s.kind for s in trace.steps]
        assert o["double_port"]["first_departure"] == trace.double_port.first_departure
        for step, s in zip(o["steps"], trace.steps):
            assert set(step) >= {"step", "completed", "flags", "double_port", "long_double_port"}
            if s.result is not None:
                assert int(step["result"]["hex"], 16) == s.result
            if s.stored is not None:
                assert float(step["stored"]["shortest"]) == s.stored
            if s.token is not None:
                assert step["token"].encode("latin-1") == s.token


def test_a_large_input_is_traced_as_a_small_one():
    """Inputs over a megabyte are traced on another thread, watched for Ctrl-C."""
    pad = b" " * (3 << 20)
    big, small = heron.trace_case(pad + b"3 4 5"), heron.trace_case(b"3 4 5")
    assert big.line == small.line and big.status == small.status == 0
    assert [s.token for s in big.steps] == [s.token for s in small.steps]
    assert [s.token_offset for s in big.steps if s.kind == "read"] == [len(pad) + o for o in (0, 2, 4)]
