"""Ctrl-C during a call: the test seam raises SIGINT at a chosen item of a
phase (taking the cases, running them, making the results), and the call must
end with the handler's exception within a bounded amount of work after it,
whatever the cases look like."""

import threading

import pytest

import heron
from heron import _heron

# The signal is looked for every this many items while the lock is held.
INTERVAL = 256


class Interrupted(Exception):
    pass


@pytest.fixture
def sigint_raises():
    import signal

    if threading.current_thread() is not threading.main_thread():
        pytest.skip("signals reach only the main thread")

    def handler(signum, frame):
        raise Interrupted()

    previous = signal.signal(signal.SIGINT, handler)
    yield
    _heron._interrupt_at("run", 0)
    signal.signal(signal.SIGINT, previous)


SMALL = [b"3 4 5"] * 300_000
HUGE_CASES = [b" " * (1 << 20)] * 300  # a millisecond or so each
TEXT = b"3 4 5\n" * 300_000


@pytest.mark.parametrize(
    "call, phase, item",
    [
        (lambda: heron.run_cases(SMALL, 1), "take", 1000),
        (lambda: heron.run_cases(iter(SMALL), 2), "take", 7),
        (lambda: heron.run_lines(SMALL, 1), "take", 1000),
        (lambda: heron.run_cases(SMALL, 1), "make", 5000),
        (lambda: heron.run_lines(SMALL, 1), "make", 5000),
        (lambda: heron.run_cases(SMALL, 1), "run", 3),
        (lambda: heron.run_cases(HUGE_CASES, 1), "run", 3),
        (lambda: heron.run_lines(SMALL, 1), "run", 2),
        (lambda: heron.run_text(TEXT, 1), "run", 2),
        (lambda: heron.run_text(b" " * (64 << 20), 1), "run", 5),  # one case of 64 MiB, streamed
        (lambda: heron.run_case(b" " * (64 << 20)), "run", 5),
        # A trace asks once a megabyte, as it reads and as it scans blanks.
        (lambda: heron.trace_case(b" " * (64 << 20)), "run", 5),
        (lambda: heron.trace_case(b"3 4 " + b" " * (64 << 20) + b"5"), "run", 5),
        (lambda: heron.trace_case(b"3 4 5" + b"x" * (64 << 20)), "run", 5),
    ],
)
def test_interrupt_ends_the_call_at_once(sigint_raises, call, phase, item):
    _heron._interrupt_at(phase, item)
    with pytest.raises(Interrupted):
        call()
    taken, steps, made = _heron._last_progress()
    done = {"take": taken, "run": steps, "make": made}[phase]
    if phase == "run":
        # The thread that raised waits until the call has seen the signal; the
        # chunk that held a streamed case then ends too (one more step).
        assert item <= done <= item + 1
    else:
        assert item <= done <= item + INTERVAL
    # Nothing of a later phase ran.
    if phase == "take":
        assert steps == 0 and made == 0
    assert heron.run_cases([b"3 4 5"] * 10, threads=2) == [heron.run_case(b"3 4 5")] * 10


@pytest.mark.parametrize("phase, item", [("make", 5000), ("run", 3)])
def test_the_results_made_are_freed_with_the_exception_not_before_it(sigint_raises, phase, item):
    """Freeing millions of results would hold the exception back for a quarter
    of a second: the exception holds them, and they go when it goes."""
    _heron._interrupt_at(phase, item)
    with pytest.raises(Interrupted) as caught:
        heron.run_cases(SMALL, 1)
    assert len(caught.value._heron_results) == len(SMALL)


def test_interrupt_with_several_threads(sigint_raises):
    """The other threads stop too: the call ends long before its last chunk."""
    text = TEXT * 16  # about 110 chunks on 3 threads
    _heron._interrupt_at("run", 4)
    with pytest.raises(Interrupted):
        heron.run_text(text, 3)
    assert 4 <= _heron._last_progress()[1] < 50
