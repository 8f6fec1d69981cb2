"""Shared pieces of the Python module's tests: the heron program as the
reference, and generators of random and edge-case inputs."""

import os
import random
import subprocess
import tempfile
from pathlib import Path

import pytest

# Hand-picked inputs: every error and address reachable in memory, the number
# syntax's corners, separators, Ctrl-Z, long tokens and lines, the output's
# scientific form.
EDGE_CASES = [
    b"3 4 5", b"3 4 5\r\n", b"3 4 5\n", b"  3\t4\r5\x00", b"3\n4\n5", b"3 4 5 6", b"3 4", b"",
    b"\x1a3 4 5", b"3 4\x1a5", b"3,4,5", b"\xef\xbb\xbf3 4 5", b"abc 1e400 1", b"1e400 1 1",
    b"1e5000 1 1", b"1e6000 -1e6000 1", b"1e6000 1 1", b"1 2 10", b"1.5e308 1.5e308 1.5e308",
    b"1e200 1e200 1e200", b"1e-6000 1 1", b"1e43 1e43 1e43", b"1e18 1e18 1e18",
    b"2e18 2e18 2e18", b". . .", b"-. 1 1", b"5. .5 +.5e+1", b"1e 1 1", b"E 1 1", b"12x 1 1",
    b"1.2.3 1 1", b"+ 1 1", b"-3 -4 -5", b"0 0 0", b"-0 0 0", b"1 1 1", b"1 1 2",
    b"3 4 5" + b"0" * 70, b"1" * 64 + b" 1 1", b"1" * 65 + b" 1 1", b"1" * 200,
    b"0" * 63 + b"3 4 5", b"0." + b"0" * 100 + b"1 1 1", b"3 4 5 " + b"x" * 100_000,
    b"3 4 5\n" + b"garbage\n" * 1000, b"1e4931 1e4931 1e4931", b"1e308 1e308 1e308",
    b"4.94e-324 4.94e-324 4.94e-324", b"\xff\xfe3 4 5", b"3\x7f4 5", b"3 4 5\x1a6",
]


def random_number(rng):
    """A decimal token, mostly well formed, in the shapes heron reads."""
    shape = rng.randrange(8)
    if shape == 0:
        return str(rng.randrange(0, 10 ** rng.randrange(1, 25)))
    if shape == 1:
        return f"{rng.uniform(0, 1000):.{rng.randrange(0, 20)}f}"
    if shape == 2:
        return f"{rng.uniform(1, 10):.{rng.randrange(0, 18)}f}e{rng.randrange(-330, 330)}"
    if shape == 3:
        return f"{rng.choice(['', '+', '-'])}{rng.randrange(0, 1000)}{rng.choice(['', '.'])}"
    if shape == 4:
        return rng.choice(["1e4932", "1e-4950", "1e5119", "1e5120", "-1e400", "1.8e308", ".", "-.", "1e"])
    if shape == 5:
        return "".join(rng.choice("0123456789.eE+-") for _ in range(rng.randrange(1, 12)))
    if shape == 6:
        return f"{rng.uniform(0, 1e6):.6g}"
    return f"{rng.uniform(1, 2):.17g}e{rng.randrange(100, 160)}"


def random_input(rng):
    """A whole input.txt: a random triangle, a few separators, now and then junk."""
    kind = rng.randrange(10)
    if kind == 0:
        return bytes(rng.randrange(256) for _ in range(rng.randrange(0, 40)))
    if kind == 1:  # a valid triangle, the area in both output forms
        a = rng.uniform(1, 10) * 10.0 ** rng.randrange(-10, 40)
        b = a * rng.uniform(0.5, 1.5)
        c = rng.uniform(abs(a - b), a + b)
        tokens = [repr(a), repr(b), repr(c)]
    else:
        tokens = [random_number(rng) for _ in range(rng.randrange(2, 5))]
    separators = [b" ", b"\t", b"\r\n", b"\n", b"  ", b"\x00", b"\r"]
    data = rng.choice([b"", b" ", b"\t"])
    for token in tokens:
        data += token.encode() + rng.choice(separators)
    if rng.randrange(8) == 0:
        data += rng.choice([b"\x1a", b"junk", b"\xff" * 3])
    return data


def random_inputs(count, seed):
    rng = random.Random(seed)
    return [random_input(rng) for _ in range(count)]


def case_count(default):
    return int(os.environ.get("HERON_PY_CASES", default))


def seed():
    return int(os.environ.get("HERON_PY_SEED", "20261215"))


class HeronProgram:
    """The heron binary run in a folder of its own per case."""

    def __init__(self, binary):
        self.binary = binary
        self.folder = Path(tempfile.mkdtemp(prefix="heron-py-"))

    def run(self, data):
        """(status, standard output, output.txt's bytes or None) for one input.txt."""
        (self.folder / "input.txt").write_bytes(data)
        output = self.folder / "output.txt"
        output.unlink(missing_ok=True)
        done = subprocess.run([self.binary], cwd=self.folder, capture_output=True, timeout=60)
        return done.returncode, done.stdout, output.read_bytes() if output.exists() else None

    def close(self):
        for name in ("input.txt", "output.txt"):
            (self.folder / name).unlink(missing_ok=True)
        self.folder.rmdir()


@pytest.fixture(scope="session")
def heron_program():
    binary = os.environ.get("HERON_BINARY")
    if not binary or not os.path.exists(binary):
        pytest.skip("the heron program is not built (HERON_BINARY unset)")
    program = HeronProgram(binary)
    yield program
    program.close()


@pytest.fixture(scope="session")
def heron_batch():
    """The heron-batch program, for line-mode comparisons."""
    binary = os.environ.get("HERON_BATCH")
    if not binary or not os.path.exists(binary):
        pytest.skip("heron-batch is not built in this tree (HERON_BATCH unset)")
    return binary
