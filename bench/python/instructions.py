"""Instructions per case of run_text, run_cases and run_lines (one thread)
against heron-batch -j1 on the same short lines, counted by valgrind's
callgrind: the same count on a loaded machine as on an idle one, where the
processor times of measure.py swing by a third between runs.

    /usr/bin/python3 bench/python/instructions.py [--build build/bench] [--cases 100000]

Each contender is one process: the count of a process that only makes the
lines (and of heron-batch on an empty file) is taken off, so what is left
is the call's (Python's hash seed fixed, so that both make the same work).
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
from pathlib import Path

CONTENDER = r"""
import os, random, sys
rng = random.Random(5)
def side():
    return str(rng.randrange(1, 1000)) if rng.randrange(3) else f"{rng.uniform(0.1, 100):.{rng.randrange(1, 4)}f}"
lines = [f"{side()} {side()} {side()}" for _ in range(int(sys.argv[2]))]
what = sys.argv[1]
if what == "lines-file":
    open(sys.argv[3], "w").write("\n".join(lines) + "\n")
    sys.exit()
cases = [line.encode() for line in lines]
text = b"\n".join(cases) + b"\n"
import heron
if what == "run_cases":
    heron.run_cases(cases, 1)
elif what == "run_lines":
    heron.run_lines(lines, 1)
elif what == "run_text":
    heron.run_text(text, 1)
"""


def count(command, env):
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", *command],
                          capture_output=True, text=True, env=env, check=True)
    return int(re.search(r"Collected : (\d+)", done.stderr).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", type=Path, default=Path("build/bench"))
    parser.add_argument("--cases", type=int, default=100_000)
    args = parser.parse_args()
    env = {**os.environ, "PYTHONHASHSEED": "0",
           "PYTHONPATH": os.pathsep.join(filter(None, [str(args.build / "python"), os.environ.get("PYTHONPATH")]))}
    with tempfile.TemporaryDirectory() as scratch:
        script = Path(scratch) / "contender.py"
        script.write_text(CONTENDER)
        lines = Path(scratch) / "lines.txt"
        empty = Path(scratch) / "empty.txt"
        empty.write_text("")
        python = [sys.executable, str(script)]
        subprocess.run([*python, "lines-file", str(args.cases), str(lines)], check=True, env=env)
        batch = str(args.build / "src" / "batch" / "heron-batch")
        reference = (count([batch, "-j", "1", str(lines)], env) - count([batch, "-j", "1", str(empty)], env)) / args.cases
        base = count([*python, "none", str(args.cases)], env)
        print(f"{args.cases:,} short lines; instructions per case (callgrind)")
        print(f"heron-batch -j1        {reference:7.0f}")
        for what in ("run_text", "run_cases", "run_lines"):
            per_case = (count([*python, what, str(args.cases)], env) - base) / args.cases
            print(f"{what + ' threads=1':<22} {per_case:7.0f}   {per_case / reference:.2f} x heron-batch -j1")


if __name__ == "__main__":
    main()
