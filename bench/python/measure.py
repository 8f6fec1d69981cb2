"""Rates of heron from Python and on Dask, against heron-batch measured in the same run.

    tools/.../python3 bench/python/measure.py [--cases N] [--build DIR]

Prints cases per second for: heron-batch -j1 and -j2 (line mode, output to a
file), run_cases and run_lines on one thread (the cases already in a list of
bytes), and heron.dask.run_text_files on a local cluster of two worker
processes of one thread each (the same corpus in 8 files); with the phases of
each Python path, so that the difference says where it goes.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def short_case(rng):
    """A short line as a user's corpus has them: three sides of a few digits."""
    def side():
        if rng.randrange(3):
            return str(rng.randrange(1, 1000))
        return f"{rng.uniform(0.1, 100):.{rng.randrange(1, 4)}f}"

    return f"{side()} {side()} {side()}"


def timed(function):
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, result


def batch_seconds(batch, threads, paths, out):
    with open(out, "wb") as sink:
        seconds, _ = timed(lambda: subprocess.run([batch, "-j", str(threads), *map(str, paths)], stdout=sink, check=True))
    return seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", type=int, default=1_000_000)
    parser.add_argument("--build", default="build/bench", help="a build tree with heron-batch and the module")
    parser.add_argument("--files", type=int, default=8, help="files the Dask corpus is split into")
    parser.add_argument("--no-dask", action="store_true")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    import heron
    from heron import _heron

    batch = next((str(p) for p in build.rglob("heron-batch") if p.is_file() and os.access(p, os.X_OK)), None)
    if batch is None:
        sys.exit(f"no heron-batch under {build}")

    rng = random.Random(1)
    lines = [short_case(rng) for _ in range(args.cases)]
    work = Path(tempfile.mkdtemp(prefix="heron-bench-"))
    corpus = work / "corpus.txt"
    corpus.write_text("\n".join(lines) + "\n", encoding="ascii")
    per_file = (len(lines) + args.files - 1) // args.files
    parts = []
    for index in range(args.files):
        path = work / f"part-{index:02d}.txt"
        chunk = lines[index * per_file:(index + 1) * per_file]
        path.write_text("".join(line + "\n" for line in chunk), encoding="ascii")
        parts.append(path)
    n = len(lines)
    rate = lambda seconds: n / seconds  # noqa: E731

    print(f"{n} short cases (e.g. {lines[0]!r}), heron {heron.__version__}, {os.cpu_count()} processors")
    b1 = batch_seconds(batch, 1, [corpus], work / "batch1.txt")
    print(f"heron-batch -j1              {rate(b1):>12,.0f} cases/s")

    cases = [line.encode() for line in lines]
    seconds, outcomes = timed(lambda: heron.run_cases(cases, threads=1))
    collect, run, build_objects = _heron._last_phases()
    print(f"run_cases threads=1          {rate(seconds):>12,.0f} cases/s   {b1 / seconds:.2f} x heron-batch -j1")
    print(f"  taking the cases           {collect / n * 1e9:>8.0f} ns/case")
    print(f"  running them               {run / n * 1e9:>8.0f} ns/case   (heron-batch -j1: {b1 / n * 1e9:.0f} ns/case in all)")
    print(f"  making the Outcome objects {build_objects / n * 1e9:>8.0f} ns/case")
    seconds_read, _ = timed(lambda: [(o.status, o.output) for o in outcomes])
    print(f"  (reading status and output of each afterwards: {seconds_read / n * 1e9:.0f} ns/case)")
    del outcomes
    seconds, texts = timed(lambda: heron.run_lines(lines, threads=1))
    collect, run, build_objects = _heron._last_phases()
    print(f"run_lines threads=1          {rate(seconds):>12,.0f} cases/s   {b1 / seconds:.2f} x heron-batch -j1"
          f"   (take {collect / n * 1e9:.0f}, run {run / n * 1e9:.0f}, str {build_objects / n * 1e9:.0f} ns/case)")
    with open(work / "batch1.txt", encoding="ascii") as reference:
        assert reference.read().splitlines() == texts, "run_lines differs from heron-batch"
    del texts

    if args.no_dask:
        return
    import dask.bag
    import distributed
    import heron.dask

    b2 = batch_seconds(batch, 2, parts, work / "batch2.txt")
    print(f"heron-batch -j2 ({args.files} files)     {rate(b2):>12,.0f} cases/s")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=40) as cluster, distributed.Client(cluster) as client:
        pattern = str(work / "part-*.txt")
        heron.dask.run_text_files(pattern, str(work / "warm"))  # workers import heron and dask once
        with distributed.get_task_stream(client) as stream:
            seconds, _ = timed(lambda: heron.dask.run_text_files(pattern, str(work / "out")))
        compute = sum(p["stop"] - p["start"] for task in stream.data for p in task["startstops"] if p["action"] == "compute")
        print(f"dask, 2 workers x 1 thread   {rate(seconds):>12,.0f} cases/s   {b2 / seconds:.2f} x heron-batch -j2")
        print(f"  tasks computing            {compute / 2 / seconds * 100:>7.0f} % of the wall time on each worker")
        read_s, _ = timed(lambda: dask.bag.read_text(pattern, encoding="latin-1", linedelimiter="\n").map_partitions(len).compute())
        print(f"  reading and splitting only {rate(read_s):>12,.0f} cases/s (the same pipeline without heron and writing)")
        empty_s, _ = timed(lambda: dask.bag.from_sequence(range(args.files), npartitions=args.files).map_partitions(len).compute())
        print(f"  {args.files} empty tasks           {empty_s * 1000:>8.1f} ms (scheduling alone)")
        part_lines = parts[0].read_text("latin-1").splitlines(keepends=True)
        one_s, _ = timed(lambda: heron.dask.run_partition(part_lines))
        print(f"  one partition in-process   {len(part_lines) / one_s:>12,.0f} cases/s (run_lines + join, no Dask)")
    out_lines = [line for f in sorted((work / "out").iterdir()) for line in f.read_text("ascii").splitlines()]
    assert out_lines == (work / "batch2.txt").read_text("ascii").splitlines(), "Dask differs from heron-batch"


if __name__ == "__main__":
    main()
