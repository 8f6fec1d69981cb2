"""The Dask example, run as users run it: saved as a script and started with
python3, its local cluster's worker processes importing it again."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

pytest.importorskip("distributed", reason="distributed is not installed (apt-get install python3-distributed)")

EXAMPLE = Path(os.environ.get("HERON_SOURCE_DIR", Path(__file__).parents[2])) / "example" / "python" / "dask_lines.py"


def test_the_dask_example_runs_as_a_script(tmp_path, heron_batch):
    corpus = tmp_path / "corpus"
    corpus.mkdir()
    (corpus / "a.txt").write_bytes(b"3 4 5\n1 2 10\r\n")
    (corpus / "b.txt").write_bytes(b"x\n\n1e200 1e200 1e200")
    done = subprocess.run([sys.executable, str(EXAMPLE), str(corpus / "*.txt"), "results"], cwd=tmp_path,
                          capture_output=True, text=True, timeout=240)
    assert done.returncode == 0, done.stderr
    paths = done.stdout.splitlines()
    assert paths == [str(tmp_path / "results" / name) for name in ("00000.txt", "00001.txt")]
    expected = subprocess.run([heron_batch, str(corpus / "a.txt"), str(corpus / "b.txt")], capture_output=True,
                              check=True).stdout
    assert b"".join(Path(path).read_bytes() for path in paths) == expected


def test_the_documented_example_is_the_script():
    """docs/python.md shows the script as it is, apart from its docstring."""
    docs = EXAMPLE.parents[2] / "docs" / "python.md"
    if not docs.exists():
        pytest.skip("docs/python.md is not beside the example")
    shown = docs.read_text().split("```python\nimport sys\n", 1)[1].split("```", 1)[0]
    assert "import sys\n" + shown in EXAMPLE.read_text()
