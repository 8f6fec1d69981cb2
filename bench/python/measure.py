"""Rates of heron from Python and on Dask, against heron-batch measured in the same run.

    /usr/bin/python3 bench/python/measure.py [--cases N] [--rounds R] [--build DIR] [--quiet-dask] [--interrupt]

after `cmake --preset bench && cmake --build build/bench --target heron-batch heron_python`.
On the same corpus of short lines (three sides of a few digits), alternating
the contenders round by round and keeping each one's best round:

- heron-batch -j1 on the corpus (results to a file) against run_text on the
  corpus's bytes, and run_cases and run_lines on one thread (the cases already
  in a list), with the phases of each call (taking the cases, running them,
  making the Python results) and the CPU time per case (on a loaded machine
  the fairer figure: wall time there is the share of the processors a run
  gets);
- heron-batch -j2 against heron.dask.run_text_files on a local cluster of two
  worker processes of one thread each, on the corpus split into files: wall
  time, and processor time (heron-batch's; the workers' and this process's,
  where the scheduler runs, for Dask).

Every contender's results are checked against heron-batch's.
"""

import argparse
import os
import random
import resource
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path


def short_case(rng):
    def side():
        if rng.randrange(3):
            return str(rng.randrange(1, 1000))
        return f"{rng.uniform(0.1, 100):.{rng.randrange(1, 4)}f}"

    return f"{side()} {side()} {side()}"


class Best:
    """The best (shortest) round of a contender: wall and CPU seconds."""

    def __init__(self):
        self.wall = float("inf")
        self.cpu = float("inf")
        self.extra = None

    def add(self, wall, cpu, extra=None):
        if wall < self.wall:
            self.wall, self.extra = wall, extra
        self.cpu = min(self.cpu, cpu)


def interrupt_latency(call, after=0.3):
    """Seconds from a SIGINT sent `after` seconds into `call` to its KeyboardInterrupt (None: it ended first)."""
    sent = []

    def send():
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(after, send)
    timer.start()
    try:
        call()
    except KeyboardInterrupt:
        return time.perf_counter() - sent[0]
    finally:
        timer.cancel()
    return None


def row(n, name, best, reference, reference_name):
    print(f"{name:<28}{n / best.wall:>12,.0f} cases/s  {reference.wall / best.wall:5.2f} x {reference_name}"
          f"   CPU {best.cpu / n * 1e9:5.0f} ns/case ({reference.cpu / best.cpu:.2f} x)")


def run_batch(batch, threads, paths, out):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    with open(out, "wb") as sink:
        subprocess.run([batch, "-j", str(threads), *map(str, paths)], stdout=sink, check=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime + after.ru_stime) - (before.ru_utime + before.ru_stime)


def run_here(function):
    """Wall and CPU time of the calling process (the module's threads included)."""
    cpu = time.process_time()
    start = time.perf_counter()
    result = function()
    return time.perf_counter() - start, time.process_time() - cpu, result


def in_process(args, heron, _heron, batch, corpus, work, lines, cases, n):
    """heron-batch -j1 against run_text, run_cases and run_lines in this process."""
    ns = lambda seconds: seconds / n * 1e9  # noqa: E731
    corpus_bytes = corpus.read_bytes()
    batch1, text_run, cases_run, lines_run = Best(), Best(), Best(), Best()
    for _ in range(args.rounds):
        batch1.add(*run_batch(batch, 1, [corpus], work / "batch1.txt"))
        wall, cpu, text = run_here(lambda: heron.run_text(corpus_bytes, threads=1))
        text_run.add(wall, cpu, _heron._last_phases())
        wall, cpu, outcomes = run_here(lambda: heron.run_cases(cases, threads=1))
        cases_run.add(wall, cpu, _heron._last_phases())
        del outcomes
        wall, cpu, texts = run_here(lambda: heron.run_lines(lines, threads=1))
        lines_run.add(wall, cpu, _heron._last_phases())
    assert text == (work / "batch1.txt").read_bytes(), "run_text differs from heron-batch"
    del text
    expected = (work / "batch1.txt").read_text("ascii").splitlines()
    assert texts == expected, "run_lines differs from heron-batch"
    assert [o.line for o in heron.run_cases(cases[:10000])] == expected[:10000], "run_cases differs from heron-batch"
    del texts

    print(f"{'heron-batch -j1':<28}{n / batch1.wall:>12,.0f} cases/s                          CPU {ns(batch1.cpu):5.0f} ns/case")
    row(n, "run_text threads=1", text_run, batch1, "heron-batch -j1")
    _, run, make = text_run.extra
    print(f"  running the lines {ns(run):.0f} ns, joining the results {ns(make):.0f} ns per case (wall)")
    row(n, "run_cases threads=1", cases_run, batch1, "heron-batch -j1")
    take, run, make = cases_run.extra
    print(f"  taking the cases {ns(take):.0f} ns, making the Outcome objects {ns(make):.0f} ns, running them {ns(run):.0f} ns"
          " per case (wall)")
    outcomes = heron.run_cases(cases, threads=1)
    wall, _, _ = run_here(lambda: [(o.status, o.output) for o in outcomes])
    print(f"  then reading status and output of every Outcome: {ns(wall):.0f} ns per case")
    start = time.perf_counter()
    del outcomes
    print(f"  and freeing them: {ns(time.perf_counter() - start):.0f} ns per case")
    row(n, "run_lines threads=1", lines_run, batch1, "heron-batch -j1")
    take, run, make = lines_run.extra
    print(f"  taking the lines {ns(take):.0f} ns, running them {ns(run):.0f} ns, making the str results {ns(make):.0f} ns per case (wall)")



def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cases", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--build", default="build/bench", help="a build tree with heron-batch and the module")
    parser.add_argument("--files", type=int, default=8, help="files the Dask corpus is split into")
    parser.add_argument("--no-dask", action="store_true")
    parser.add_argument("--only-dask", action="store_true", help="skip the in-process contenders (for a corpus "
                        "large enough that Dask's fixed costs per run fade, without a Python object per case)")
    parser.add_argument("--quiet-dask", action="store_true",
                        help="the Dask processes' background work turned down: the workers' statistical profiler "
                        "off, the event loops' tick once a second")
    parser.add_argument("--interrupt", action="store_true",
                        help="only how long Ctrl-C takes to stop calls of several shapes")
    args = parser.parse_args()

    build = Path(args.build).resolve()
    sys.path.insert(0, str(build / "python"))
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build / "python"), os.environ.get("PYTHONPATH")]))
    import heron
    from heron import _heron

    if args.interrupt:
        small, big, text, line = [b"3 4 5"] * 5_000_000, [b" " * (1 << 20)] * 20_000, b"3 4 5\n" * 5_000_000, b" " * (1 << 30)
        shapes = [
            ("run_cases, 5e6 small cases", lambda: heron.run_cases(small, threads=2)),
            ("run_cases, 20,000 cases of 1 MiB", lambda: heron.run_cases(big, threads=2)),
            ("run_lines, 5e6 small lines", lambda: heron.run_lines(small, threads=2)),
            ("run_text, 5e6 small lines", lambda: heron.run_text(text, threads=2)),
            ("run_text, one line of 1 GiB", lambda: heron.run_text(line, threads=2)),
            ("trace_case, 1 GiB of blanks", lambda: heron.trace_case(line)),
        ]
        print(f"SIGINT 0.3 s into each call, load average {os.getloadavg()[0]:.1f}: ms until KeyboardInterrupt")
        for name, call in shapes:
            latencies = [interrupt_latency(call) for _ in range(args.rounds)]
            shown = ", ".join("ended first" if t is None else f"{t * 1000:.1f}" for t in latencies)
            print(f"  {name:<36}{shown}")
        return

    batch = build / "src" / "batch" / "heron-batch"
    if not batch.exists():
        sys.exit(f"no {batch}: build the targets heron-batch and heron_python first")

    rng = random.Random(1)
    lines = [short_case(rng) for _ in range(args.cases)]
    n = len(lines)
    work = Path(tempfile.mkdtemp(prefix="heron-bench-"))
    corpus = work / "corpus.txt"
    corpus.write_text("".join(line + "\n" for line in lines), encoding="ascii")
    per_file = (n + args.files - 1) // args.files
    parts = []
    for index in range(args.files):
        path = work / f"part-{index:02d}.txt"
        path.write_text("".join(line + "\n" for line in lines[index * per_file:(index + 1) * per_file]), encoding="ascii")
        parts.append(path)
    cases = [] if args.only_dask else [line.encode() for line in lines]
    ns = lambda seconds: seconds / n * 1e9  # noqa: E731

    print(f"{n:,} short cases (such as {lines[0]!r}), heron {heron.__version__}, {os.cpu_count()} processors, "
          f"best of {args.rounds} alternating rounds, load average {os.getloadavg()[0]:.1f}")

    if not args.only_dask:
        in_process(args, heron, _heron, batch, corpus, work, lines, cases, n)
    if args.no_dask:
        return
    import distributed
    import heron.dask

    if args.quiet_dask:
        import dask

        # The worker processes take the configuration from this one.
        dask.config.set({"distributed.worker.profile.enabled": False, "distributed.admin.tick.interval": "1s"})
    pattern = str(work / "part-*.txt")
    batch2, dask_run = Best(), Best()
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=40) as cluster, distributed.Client(cluster) as client:
        heron.dask.run_text_files(pattern, str(work / "warm"))  # the workers import heron and Dask once

        def worker_cpu():
            return sum(client.run(time.process_time).values())

        # What the processes use while nothing runs (the scheduler's is in this process's).
        workers_before, here_before = sorted(client.run(time.process_time).values()), time.process_time()
        time.sleep(3)
        workers_after, here_after = sorted(client.run(time.process_time).values()), time.process_time()
        idle = [(after - before) / 3 * 1000 for before, after in zip(workers_before, workers_after)]
        idle_here = (here_after - here_before) / 3 * 1000

        for _ in range(args.rounds):
            batch2.add(*run_batch(batch, 2, parts, work / "batch2.txt"))
            cpu = worker_cpu() + time.process_time()
            start = time.perf_counter()
            heron.dask.run_text_files(pattern, str(work / "out"), overwrite=True)
            wall = time.perf_counter() - start
            dask_run.add(wall, worker_cpu() + time.process_time() - cpu)
    # The parts, in order (the folder also holds the run's manifest).
    out = b"".join(f.read_bytes() for f in sorted((work / "out").iterdir()) if f.name != heron.dask.MANIFEST)
    assert out == (work / "batch2.txt").read_bytes(), "Dask differs from heron-batch"

    if args.quiet_dask:
        print("Dask: the workers' profiler off, the tick once a second")
    print(f"{'heron-batch -j2':<28}{n / batch2.wall:>12,.0f} cases/s   ({args.files} files)"
          f"              CPU {ns(batch2.cpu):5.0f} ns/case")
    row(n, "dask, 2 workers x 1 thread", dask_run, batch2, "heron-batch -j2")
    print(f"  idle, processor time over 3 s: workers {', '.join(f'{ms:.0f}' for ms in idle)} ms/s, "
          f"this process (client and scheduler) {idle_here:.0f} ms/s")


if __name__ == "__main__":
    main()
