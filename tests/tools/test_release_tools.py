"""The release scripts' own rules, without building anything: the changelog
made from CHANGELOG.md, the generated cases, and the refusals of
tools/release that come before any build."""

import email.utils
import os
import pathlib
import subprocess
import sys

import pytest

SOURCES = pathlib.Path(os.environ.get("HERON_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
TOOLS = SOURCES / "tools"


def run(*command, **kwargs):
    return subprocess.run([str(c) for c in command], capture_output=True, text=True, timeout=60, **kwargs)


def test_changelog_is_the_entry_as_debian_reads_it():
    version = (SOURCES / "CMakeLists.txt").read_text().split("project(heron VERSION ")[1].split()[0]
    result = run(TOOLS / "release-changelog", version + "+dirty", "1765000000")
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == f"heron ({version}+dirty) unstable; urgency=medium"
    assert lines[-1] == (" -- heron developers <dev@heron.invalid>  "
                         + email.utils.formatdate(1765000000).replace("-0000", "+0000"))
    body = lines[2:-2]
    assert body and body[0].startswith("  * ")
    assert all(line.startswith(("  * ", "    ")) and len(line) <= 78 for line in body), body
    assert not any("`" in line for line in body)


@pytest.mark.parametrize("arguments", [["9.9.9", "0"], ["0.1.0"], ["0.1.0", "soon"]])
def test_changelog_refuses_a_version_without_entry_or_bad_arguments(arguments):
    result = run(TOOLS / "release-changelog", *arguments)
    assert result.returncode != 0 and result.stdout == ""
    assert ("no entry" in result.stderr) or ("usage" in result.stderr)


def test_cases_are_the_same_for_a_seed_and_one_per_line():
    first = run(TOOLS / "release-cases", "300", "7").stdout
    assert first == run(TOOLS / "release-cases", "300", "7").stdout
    assert first != run(TOOLS / "release-cases", "300", "8").stdout
    lines = first.split("\n")
    assert lines[-1] == "" and len(lines) == 301 and lines[0] == "3 4 5"
    assert not any("\r" in line for line in lines)


@pytest.mark.parametrize("setup, arguments, environment, message", [
    ("foreign", ["OUT"], {}, "which the release did not make"),
    ("file", ["OUT"], {}, "is not a folder"),
    ("none", ["a", "b"], {}, "usage"),
    ("none", ["--help"], {}, "usage"),
    ("none", ["OUT"], {"HERON_RELEASE_TARGETS": "x86_64-linux bogus"}, "unknown target 'bogus'"),
])
def test_release_refuses_before_building(tmp_path, setup, arguments, environment, message):
    out = tmp_path / "out"
    if setup == "foreign":
        out.mkdir()
        (out / "notes.txt").write_text("mine")
    elif setup == "file":
        out.write_text("mine")
    arguments = [str(out) if a == "OUT" else a for a in arguments]
    result = run(TOOLS / "release", *arguments, env={**os.environ, **environment},
                 cwd=tmp_path)
    assert result.returncode == 2
    assert message in result.stderr
    # What was there is left as it was.
    if setup == "foreign":
        assert (out / "notes.txt").read_text() == "mine" and len(list(out.iterdir())) == 1
    if setup == "file":
        assert out.read_text() == "mine"


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q"]))
