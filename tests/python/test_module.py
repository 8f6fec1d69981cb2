"""The module heron against the heron program, and its contract as a Python API."""

import ast
import doctest
import inspect
import os
import pickle
import pydoc
import random
import re
import shutil
import struct
import subprocess
import sys
import threading
import unicodedata
from pathlib import Path

import pytest

import heron
from conftest import EDGE_CASES, case_count, random_inputs, seed


def as_tuple(outcome):
    return outcome.status, outcome.report, outcome.output


# --- the same results as the program -----------------------------------------------------------


def test_every_case_matches_the_heron_program(heron_program):
    """Status, report bytes and output.txt (or its absence) of each case, edge and random."""
    cases = EDGE_CASES + random_inputs(case_count(400), seed())
    outcomes = heron.run_cases(cases, threads=2)
    mismatches = []
    for data, outcome in zip(cases, outcomes):
        expected = heron_program.run(data)
        if as_tuple(outcome) != expected:
            mismatches.append((data[:80], as_tuple(outcome), expected))
    assert not mismatches, mismatches[:5]


def test_every_error_of_a_case_is_reached():
    """The edge cases reach each in-memory error and the scientific output form."""
    outcomes = heron.run_cases(EDGE_CASES)
    lines = {o.line for o in outcomes}
    for line in ["s=6.00", "Runtime error 106 at 00401057", "Runtime error 205 at 0040103C",
                 "Runtime error 207 at 00401079", "Runtime error 205 at 00401079",
                 "Runtime error 207 at 004010A5", "Runtime error 205 at 004010A5"]:
        assert line in lines
    assert any(o.output is not None and o.output.startswith(b"s= ") for o in outcomes)


# --- run_cases: threads, order, input kinds -----------------------------------------------------


def test_results_are_the_same_for_every_number_of_threads():
    cases = random_inputs(20_000, seed() + 1)
    single = [heron.run_case(data) for data in cases]
    for threads in (1, 2, 3, 8, None):
        assert heron.run_cases(cases, threads=threads) == single, threads
    # Enough cases for several groups of chunks on two threads (their results
    # go through a buffer each group reuses).
    many, expected = cases * 5, single * 5
    assert heron.run_cases(many, threads=2) == expected
    assert heron.run_lines(many, threads=2) == [o.line for o in expected]


def test_calls_from_several_python_threads_at_once():
    """The lock is released while cases run: concurrent calls must not mix their cases."""
    corpora = [random_inputs(3000, seed() + 10 + i) for i in range(4)]
    expected = [[as_tuple(o) for o in heron.run_cases(c, threads=1)] for c in corpora]
    results = [None] * len(corpora)
    start = threading.Barrier(len(corpora))

    def work(index):
        start.wait()
        results[index] = [as_tuple(o) for o in heron.run_cases(corpora[index], threads=2)]

    workers = [threading.Thread(target=work, args=(i,)) for i in range(len(corpora))]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert results == expected


def test_bytes_like_inputs_and_iterables():
    expected = heron.run_case(b"3 4 5")
    assert heron.run_case(bytearray(b"3 4 5")) == expected
    assert heron.run_case(memoryview(b"xx3 4 5")[2:]) == expected
    assert heron.run_cases(iter([b"3 4 5", bytearray(b"3 4 5")])) == [expected, expected]
    assert heron.run_cases(data for data in [b"3 4 5"]) == [expected]
    assert heron.run_cases(()) == []
    assert heron.run_cases([], threads=4) == []


def test_a_bytearray_cannot_be_resized_while_it_runs():
    """The buffer export held during a call keeps the memory of a case valid."""
    data = bytearray(b"3 4 5")
    view = memoryview(data)
    assert heron.run_case(view).output == b"s=6.00\r\n"
    view.release()
    data.extend(b" 6")  # released after the call: resizable again
    assert heron.run_case(data).output == b"s=6.00\r\n"


def test_run_lines_is_line_mode():
    cases = random_inputs(3000, seed() + 2)
    lines = [data.split(b"\n")[0] for data in cases]
    expected = [o.line for o in heron.run_cases(lines)]
    assert heron.run_lines(lines) == expected
    # One trailing line break is the line's end, not its bytes; text is Latin-1.
    assert heron.run_lines([line + b"\n" for line in lines], threads=3) == expected
    assert heron.run_lines([line.decode("latin-1") + "\n" for line in lines]) == expected
    assert heron.run_lines(["3 4 5\r\n", b"3 4 5\n\n", "\n"]) == ["s=6.00", "s=6.00", "s=0.00"]


# --- bad arguments -------------------------------------------------------------------------------


class NotIterable:
    pass


def failing_iterator():
    yield b"3 4 5"
    raise ValueError("from the iterator")


class HugeHint:
    """An iterable that claims far more items than it has."""

    def __iter__(self):
        return iter([b"3 4 5"])

    def __length_hint__(self):
        return 2**62


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: heron.run_case("3 4 5"), TypeError, "data must be bytes, bytearray or memoryview, not str"),
        (lambda: heron.run_case(None), TypeError, "not NoneType"),
        (lambda: heron.run_case(345), TypeError, "not int"),
        (lambda: heron.run_case(memoryview(b"3 4 5 ")[::2]), TypeError, "contiguous"),
        (lambda: heron.run_case(), TypeError, "run_case() missing 1 required positional argument: 'data'"),
        (lambda: heron.run_case(b"3 4 5", 2), TypeError, "run_case() takes 1 positional argument but 2 were given"),
        (lambda: heron.run_cases(None), TypeError, "must be an iterable of bytes"),
        (lambda: heron.run_cases(NotIterable()), TypeError, "not NotIterable"),
        (lambda: heron.run_cases(b"3 4 5"), TypeError, "not a single bytes"),
        (lambda: heron.run_cases("3 4 5"), TypeError, "not a single str"),
        (lambda: heron.run_cases([b"3 4 5", "3 4 5"]), TypeError, "case 1 must be bytes"),
        (lambda: heron.run_cases([b"1", b"2", None]), TypeError, "case 2 must be bytes"),
        (lambda: heron.run_cases([[b"3 4 5"]]), TypeError, "not list"),
        (lambda: heron.run_cases(failing_iterator()), ValueError, "from the iterator"),
        (lambda: heron.run_cases([b"3 4 5"], threads=0), ValueError, "threads must be between 1 and 1024"),
        (lambda: heron.run_cases([b"3 4 5"], threads=-3), ValueError, "threads must be between 1 and 1024"),
        (lambda: heron.run_cases([b"3 4 5"], threads=1025), ValueError, "threads must be between 1 and 1024"),
        (lambda: heron.run_cases([b"3 4 5"], threads=10**30), ValueError, "threads must be between 1 and 1024"),
        (lambda: heron.run_lines([b"3 4 5"], threads=-10**30), ValueError, "threads must be between 1 and 1024"),
        (lambda: heron.run_text(b"3 4 5", threads=10**30), ValueError, "threads must be between 1 and 1024"),
        (lambda: heron.run_cases([b"3 4 5"], threads="2"), TypeError, "threads must be an int or None, not str"),
        (lambda: heron.run_cases([b"3 4 5"], threads=2.0), TypeError, "threads must be an int or None, not float"),
        (lambda: heron.run_cases([b"3 4 5"], threads=True), TypeError, "not bool"),
        (lambda: heron.run_cases([b"3 4 5"], 2, 3), TypeError, "run_cases() takes from 1 to 2 positional arguments"),
        (lambda: heron.run_cases([b"3 4 5"], thread=2), TypeError, "unexpected keyword argument 'thread'"),
        (lambda: heron.run_lines([1]), TypeError, "line 0 must be str, bytes"),
        (lambda: heron.run_lines(["3 4 5", "3 4 \u20ac"]), ValueError, "line 1 holds a character above U+00FF"),
        (lambda: heron.run_lines(None), TypeError, "must be an iterable"),
        (lambda: heron.run_text("3 4 5\n"), TypeError, "data must be bytes, bytearray or memoryview, not str"),
        (lambda: heron.run_text([b"3 4 5"]), TypeError, "not list"),
    ],
)
def test_bad_arguments_raise_clear_errors(call, error, words):
    with pytest.raises(error, match=None) as raised:
        call()
    message = str(raised.value)
    assert words in message and "\n" not in message
    # The interpreter and the module are fine afterwards.
    assert heron.run_case(b"3 4 5").status == 0


def test_iterables_that_claim_any_length_and_threads_given_by_position():
    assert heron.run_cases(HugeHint(), 2) == [heron.run_case(b"3 4 5")]
    assert heron.run_lines(HugeHint(), 1) == ["s=6.00"]
    assert heron.run_cases([b"3 4 5"], 1024) == heron.run_cases([b"3 4 5"], None)


def test_references_are_released():
    """No case object is kept alive (or freed early) by a call, whatever its end."""
    data = bytes(b"3 4 5 ") + b"1" * 10  # a new object, not an interned constant
    before = sys.getrefcount(data)
    heron.run_cases([data] * 100)
    with pytest.raises(TypeError):
        heron.run_cases([data] * 50 + [None])
    heron.run_lines([data, bytearray(data)])
    assert sys.getrefcount(data) == before


# --- Outcome -------------------------------------------------------------------------------------


def test_outcome_values():
    ok = heron.run_case(b"3 4 5")
    assert (ok.status, ok.report, ok.output, ok.line) == (0, b"", b"s=6.00\r\n", "s=6.00")
    failed = heron.run_case(b"1 2 10")
    assert failed.status == 207
    assert failed.report == b"Runtime error 207 at 004010A5\r\n"
    assert failed.output is None  # output.txt is never opened
    assert failed.line == "Runtime error 207 at 004010A5"
    assert repr(ok) == "Outcome(status=0, report=b'', output=b's=6.00\\r\\n')"
    with pytest.raises(AttributeError):
        ok.status = 1
    with pytest.raises(TypeError):
        heron.Outcome()


def test_outcomes_compare_hash_and_pickle():
    outcomes = heron.run_cases([b"3 4 5", b"3 4 5", b"1 2 10", b"x"])
    assert outcomes[0] == outcomes[1] and outcomes[0] != outcomes[2]
    assert len(set(outcomes)) == 3
    for outcome in outcomes:
        copy = pickle.loads(pickle.dumps(outcome))
        assert copy == outcome and as_tuple(copy) == as_tuple(outcome)
    assert outcomes[0] != "s=6.00"
    from heron import _heron

    # The longest report and output an Outcome holds, and an output.txt
    # written empty, which differs from one never opened.
    full = _heron._outcome(255, b"r" * 32, b"o" * 64)
    assert as_tuple(full) == (255, b"r" * 32, b"o" * 64) and pickle.loads(pickle.dumps(full)) == full
    assert _heron._outcome(0, b"", b"") != _heron._outcome(0, b"", None)
    assert _heron._outcome(0, b"", b"").output == b""
    for state, error in [((300, b"", None), ValueError), ((0, b"x" * 40, None), ValueError),
                         ((0, b"", b"x" * 70), ValueError), ((0, "", None), TypeError),
                         ((0, b"", "s=6.00"), TypeError)]:
        with pytest.raises(error):
            _heron._outcome(*state)


# --- bytes shown to people ------------------------------------------------------------------------

# What a terminal would act on instead of showing: controls, format characters
# (bidirectional marks and the like), line and paragraph separators.
ACTING = {"Cc", "Cf", "Zl", "Zp"}
PIECES = ["\\", '"', "\t", "\n", "\r", "\x00", "\x1b[31m", "\x7f", "\x85", "\u00ad", "\u061c", "\u200b", "\u200e",
          "\u202e", "\u2066", "\u2069", "\u2028", "\ufeff", "\U000e0041", "\\x41", "\\u{41}", "é", "漢", "\U0001f600",
          "3 4 5", "x"]


def random_shown_bytes(rng):
    """Bytes that test an escaper: raw random bytes (stray UTF-8 parts among
    them), controls, invisible characters, text that looks like an escape."""
    parts = []
    for _ in range(rng.randrange(12)):
        if rng.randrange(3) == 0:
            parts.append(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 5))))
        else:
            parts.append(rng.choice(PIECES).encode("utf-8"))
    return b"".join(parts)


def unescape(text, quoted=False):
    """The bytes an escaped text stands for, by the escaper's table
    (heron/escape.h); a text the escaper cannot have written fails."""
    simple = {"\\": b"\\", "t": b"\t", "n": b"\n", "r": b"\r"}
    if quoted:
        simple['"'] = b'"'
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] != "\\":
            assert not (quoted and text[i] == '"'), text
            out += text[i].encode("utf-8")
            i += 1
        elif text[i + 1] in simple:
            out += simple[text[i + 1]]
            i += 2
        elif text[i + 1] == "x":
            digits = text[i + 2:i + 4]
            assert re.fullmatch("[0-9A-F]{2}", digits), text
            out.append(int(digits, 16))
            i += 4
        else:
            end = text.index("}", i)
            assert re.fullmatch(r"u\{[0-9A-F]{4,5}\}", text[i + 1:end + 1]), text
            out += chr(int(text[i + 3:end], 16)).encode("utf-8")
            i = end + 1
    return bytes(out)


def read_quoted(text):
    """(bytes, cut, rest) of text that starts with a quoted escape."""
    assert text[0] == '"'
    end = 1
    while text[end] != '"':
        end += 2 if text[end] == "\\" else 1
    cut = text[end + 1:end + 3] == ".."
    return unescape(text[1:end], quoted=True), cut, text[end + (3 if cut else 1):]


def test_shown_bytes_read_back_exactly_and_nothing_invisible_is_left_raw():
    """The module shows bytes to people through the library's escaper:
    _escape and _quote, str(Outcome) and the head of a trace's repr. Each
    reads back to exactly the bytes shown (a cut one to a prefix, marked), and
    leaves no control or invisible character raw. repr(Outcome) stays
    Python's: its bytes are literals that evaluate back to the bytes."""
    from heron import _heron

    rng = random.Random(seed() + 29)
    for index in range(case_count(3000)):
        data = random_shown_bytes(rng)
        shown = [_heron._escape(data), _heron._quote(data, 24)]
        assert unescape(shown[0]) == data
        part, cut, rest = read_quoted(shown[1])
        assert rest == "" and data.startswith(part) and (part == data) != cut
        outcome = _heron._outcome(rng.randrange(256), data[:32], data[:64] if index % 3 else None)
        text = str(outcome)
        shown.append(text)
        status, rest = re.fullmatch(r"status=(\d+) report=(.*)", text, re.S).groups()
        report, cut, rest = read_quoted(rest)
        assert int(status) == outcome.status and report == outcome.report and not cut
        if outcome.output is None:
            assert rest == " output=None"
        else:
            output, cut, rest = read_quoted(rest[len(" output="):])
            assert output == outcome.output and not cut and rest == ""
        literal = re.fullmatch(r"Outcome\(status=(\d+), report=(b.*), output=(b.*|None)\)", repr(outcome), re.S)
        assert (int(literal[1]), ast.literal_eval(literal[2]), ast.literal_eval(literal[3])) == as_tuple(outcome)
        shown.append(repr(outcome))
        if index % 10 == 0:
            head = repr(heron.trace_case(data)).split("\n")[0]
            shown.append(head)
            part, cut, rest = read_quoted(head[len("Trace("):])
            assert data.startswith(part) and (cut or part == data)
        for text in shown:
            raw = [hex(ord(c)) for c in text if unicodedata.category(c) in ACTING]
            assert not raw, (data, text)
    assert _heron._escape(b"\xe2\x80\xaeA\x80A\r") == "\\u{202E}A\\x80A\\r"
    assert _heron._quote(b'say "hi"' * 4, 8) == '"say \\"hi"..'


def tls_block_size(path):
    """The size of a 64-bit ELF object's thread-local block (its PT_TLS
    segment), 0 without one, None for another format."""
    data = Path(path).read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2:
        return None
    order = "<" if data[5] == 1 else ">"
    (table,) = struct.unpack_from(order + "Q", data, 0x20)
    entry, count = struct.unpack_from(order + "HH", data, 0x36)
    for index in range(count):
        (kind,) = struct.unpack_from(order + "I", data, table + index * entry)
        if kind == 7:  # PT_TLS: its size in memory
            return struct.unpack_from(order + "Q", data, table + index * entry + 0x28)[0]
    return 0


def test_the_thread_local_block_fits_the_room_for_modules_opened_at_run_time():
    """The libraries in the module reach their thread-local state at a fixed
    offset (initial-exec), which needs the module's whole block in the static
    TLS area: glibc keeps 512 bytes there for every module opened at run time,
    so a bigger block (such as a run's state made thread-local again) would
    make `import heron` fail once other modules have taken some of it."""
    from heron import _heron

    size = tls_block_size(_heron.__file__)
    if size is None:
        pytest.skip("not a 64-bit ELF module")
    assert size <= 256, f"the module's thread-local block is {size} bytes"


# --- documentation, stubs, install ---------------------------------------------------------------


def test_the_documented_examples_hold():
    failures, tried = doctest.testmod(heron, optionflags=doctest.ELLIPSIS)
    assert tried > 0 and failures == 0


def stub_functions():
    stub = ast.parse(Path(heron.__file__).with_name("__init__.pyi").read_text())
    return {node.name: node for node in stub.body if isinstance(node, (ast.FunctionDef, ast.ClassDef))}


def test_signatures_and_help_read_as_the_stub():
    """Every public name is in the stub; each function's runtime signature has
    the stub's parameters, kinds, defaults and annotations, and help() shows it."""
    if not hasattr(ast, "unparse"):
        pytest.skip("ast.unparse, which reads the stub, is 3.9's")
    declared = stub_functions()
    assert set(declared) == set(heron.__all__) - {"__version__"}
    # Before 3.10 the annotations stay as written (text): no module's names in them.
    evaluated = sys.version_info >= (3, 10)
    aliases = [("_Bytes", "bytes | bytearray | memoryview")]
    if evaluated:
        aliases += [("Iterable", "collections.abc.Iterable"), ("Outcome", "heron.Outcome")]
    for name, node in declared.items():
        if not isinstance(node, ast.FunctionDef):
            continue
        stub = ast.unparse(node.args)
        function = getattr(heron, name)
        runtime = str(inspect.signature(function))
        if not evaluated:
            runtime = runtime.replace("'", "")
        for alias, spelled in aliases:
            stub = stub.replace(alias, spelled)
        assert runtime.replace(" ", "").startswith(f"({stub})".replace(" ", "")), (name, runtime, stub)
        returned = ast.unparse(node.returns)
        assert (returned.replace("Outcome", "heron.Outcome") if evaluated else returned) in runtime
        text = pydoc.render_doc(function, renderer=pydoc.plaintext)
        # 3.13 wraps a long signature over lines.
        flat = re.sub(r"\s+", "", text if evaluated else text.replace("'", ""))
        assert re.sub(r"\s+", "", f"{name}{runtime}") in flat and "PyCapsule" not in text and "handle" not in text
        assert function.__doc__.split("\n")[0] in text
    properties = {n.name for n in declared["Outcome"].body if isinstance(n, ast.FunctionDef)} - {"__eq__", "__hash__"}
    assert all(inspect.isdatadescriptor(getattr(heron.Outcome, p)) for p in properties)
    assert Path(heron.__file__).with_name("py.typed").exists()


def test_version():
    # The build's version: a tree with uncommitted changes marks it.
    assert re.fullmatch(r"\d+\.\d+\.\d+(\+dirty)?", heron.__version__), heron.__version__
    build = os.environ.get("HERON_BUILD_DIR")
    if build:
        assert heron.__version__ == (Path(build) / "heron-version.txt").read_text().strip()


def test_cmake_install_gives_an_importable_package(tmp_path):
    build = os.environ.get("HERON_BUILD_DIR")
    cmake = os.environ.get("HERON_CMAKE", "cmake")
    if not build:
        pytest.skip("HERON_BUILD_DIR unset (run by CTest)")
    subprocess.run([cmake, "--install", build, "--prefix", str(tmp_path), "--component", "python"],
                   check=True, capture_output=True)
    packages = [p.parent for p in tmp_path.rglob("heron/__init__.py")]
    assert len(packages) == 1
    installed = {p.name for p in packages[0].iterdir()}
    assert {"__init__.py", "__init__.pyi", "dask.py", "py.typed"} <= installed
    assert any(name.startswith("_heron") and name.endswith(".so") for name in installed)
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(packages[0].parent)
    check = subprocess.run(
        [sys.executable, "-c", "import heron; print(heron.__file__, heron.run_case(b'3 4 5').line)"],
        env=environment, cwd=tmp_path, capture_output=True, text=True, check=True)
    assert check.stdout.startswith(str(packages[0])) and check.stdout.endswith(" s=6.00\n")


def test_the_deb_package_puts_the_module_where_debian_imports_it(tmp_path):
    build = os.environ.get("HERON_BUILD_DIR")
    cmake = os.environ.get("HERON_CMAKE", "cmake")
    if not build or shutil.which("dpkg-deb") is None or not Path("/usr/lib/python3/dist-packages").is_dir():
        pytest.skip("needs the build tree (HERON_BUILD_DIR), dpkg-deb and a Debian interpreter")
    cpack = Path(cmake).with_name("cpack")
    subprocess.run([str(cpack), "--config", str(Path(build) / "CPackConfig.cmake"), "-G", "DEB", "-B", str(tmp_path)],
                   check=True, capture_output=True)
    listing = subprocess.run(["dpkg-deb", "-c", str(next(tmp_path.glob("*.deb")))], check=True,
                             capture_output=True, text=True).stdout
    for name in ["__init__.py", "__init__.pyi", "dask.py", "py.typed", "_heron."]:
        assert f"./usr/lib/python3/dist-packages/heron/{name}" in listing, name


OUT_OF_MEMORY = r"""
import resource, heron
data = b"3 4 5\n" * 5_000_000
cases = [b"3 4 5"] * 2_000_000
size = next(int(l.split()[1]) * 1024 for l in open("/proc/self/status") if l.startswith("VmSize:"))
resource.setrlimit(resource.RLIMIT_AS, (size + (40 << 20), resource.getrlimit(resource.RLIMIT_AS)[1]))
for name, call in [("run_text", lambda: heron.run_text(data, 1)), ("run_text", lambda: heron.run_text(data, 4)),
                   ("run_cases", lambda: heron.run_cases(cases, 1)), ("run_lines", lambda: heron.run_lines(cases, 2))]:
    try:
        call()
        print(name, "ran")
    except MemoryError:
        print(name, "MemoryError")
print(heron.run_case(b"3 4 5").line)
"""


@pytest.mark.skipif(not Path("/proc/self/status").exists(), reason="needs Linux's /proc")
def test_a_failed_allocation_is_a_memory_error_and_the_module_goes_on():
    """Under an address-space limit that the results do not fit: each call
    raises MemoryError (no abort, no half result), and later calls run."""
    done = subprocess.run([sys.executable, "-c", OUT_OF_MEMORY], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == ["run_text MemoryError", "run_text MemoryError", "run_cases MemoryError",
                                        "run_lines MemoryError", "s=6.00"]
