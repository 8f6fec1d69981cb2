"""heron.run_text against heron-batch's line mode, over random files of lines."""

import random
import subprocess

import pytest

import heron
from conftest import EDGE_CASES, case_count, random_input, seed

LINE_ENDS = [b"\n", b"\r\n", b"\n", b"\r", b""]


def random_text(rng, lines):
    """Random lines, each ended by LF, CR LF, a lone CR or nothing (then joined
    with the next); now and then an empty line, a Ctrl-Z, or a long line; the
    last line with or without its LF."""
    parts = []
    for _ in range(lines):
        kind = rng.randrange(400)
        if kind == 0:
            line = b""
        elif kind == 1:
            line = b"3 4 5\x1a" + random_input(rng)
        elif kind == 2:  # longer than heron-batch's batch of 32 KiB: streamed there
            line = rng.choice([b" ", b"\t", b"7"]) * rng.randrange(30_000, 70_000) + b" 3 4 5"
        else:
            line = random_input(rng)
        parts.append(line + rng.choice(LINE_ENDS))
    data = b"".join(parts)
    return data if rng.randrange(2) else data.rstrip(b"\n")


def heron_batch_output(heron_batch, tmp_path, data):
    path = tmp_path / "input.txt"
    path.write_bytes(data)
    done = subprocess.run([heron_batch, "-j1", str(path)], capture_output=True, check=True, timeout=300)
    return done.stdout


def test_random_files_give_heron_batch_output(heron_batch, tmp_path):
    """Many random files, small and large (several chunks), on 1 to 3 threads."""
    rng = random.Random(seed() + 300)
    rounds = case_count(400) // 40 + 2
    for round_ in range(rounds):
        data = random_text(rng, rng.choice([1, 5, 40, 3000, 30_000]) if round_ > 1 else 30_000)
        expected = heron_batch_output(heron_batch, tmp_path, data)
        for threads in (1, 2, 3):
            assert heron.run_text(data, threads) == expected, (round_, threads)


@pytest.mark.parametrize(
    "data",
    [
        b"", b"\n", b"\n\n", b"3 4 5", b"3 4 5\n", b"3 4 5\r\n", b"3 4 5\r", b"\r\n\r\n", b"\x1a\n3 4 5\x1a 1\n",
        b"1 2 10\n3 4 5\n\n\n1e200 1e200 1e200",
        b"\n".join(EDGE_CASES),
        # A line over a chunk's 256 KiB, and one over the few megabytes that are streamed.
        b"3 4 5\n" + b" " * 300_000 + b"6 8 10\n1 1 1",
        b"1 1 1\n" + b"\t" * (5 << 20) + b"3 4 5 \n2 2 2\n",
        # Streamed lines whose LF is the last byte of a piece of 1 MiB, and the first.
        b" " * ((5 << 20) - 1) + b"\n3 4 5",
        b" " * (5 << 20) + b"\n3 4 5\n",
        b"3 4 5" + b"\n" * 70_000,
    ],
    ids=lambda data: repr(data[:20]) + f"..{len(data)}",
)
def test_line_splitting_corners(heron_batch, tmp_path, data):
    expected = heron_batch_output(heron_batch, tmp_path, data)
    for threads in (1, 4):
        assert heron.run_text(data, threads) == expected


def test_bytes_like_inputs_and_the_module_lines():
    data = b"3 4 5\r\n1 2 10\nx\n\n"
    expected = b"s=6.00\nRuntime error 207 at 004010A5\nRuntime error 106 at 00401057\ns=0.00\n"
    assert heron.run_text(data) == expected
    assert heron.run_text(bytearray(data)) == expected
    assert heron.run_text(memoryview(b"--" + data)[2:], threads=2) == expected
    assert heron.run_text(data).decode("ascii").splitlines() == heron.run_lines(data.split(b"\n")[:-1])
