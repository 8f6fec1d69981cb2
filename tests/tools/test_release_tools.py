"""The release scripts' own rules, without building anything: the changelog
made from CHANGELOG.md, the generated cases, the refusals of tools/release
that come before any build, and its output folder (tools/release-outdir.sh):
which folders it takes, that it never removes what it did not make, and
that a failed run leaves OUTDIR as it was."""

import email.utils
import hashlib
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


def outdir(function, *arguments):
    return run("bash", "-c", f'source "$0" && {function} "$@"', TOOLS / "release-outdir.sh", *arguments)


def earlier_release(folder, *names):
    """A folder as tools/release leaves it: the files and their SHA256SUMS."""
    folder.mkdir(parents=True, exist_ok=True)
    for name in names:
        (folder / name).write_text(name)
    (folder / "SHA256SUMS").write_text("".join(
        f"{hashlib.sha256(name.encode()).hexdigest()}  {name}\n" for name in names))
    return folder


def contents(folder):
    return {p.name: p.read_text() for p in folder.iterdir()}


def make_notes(folder):
    folder.mkdir()
    (folder / "heron-notes.zip").write_text("mine")


def make_extra(folder):
    earlier_release(folder, "heron_0.1.0_amd64.deb")
    (folder / "heron-notes.zip").write_text("mine")


def make_changed(folder):
    earlier_release(folder, "heron_0.1.0_amd64.deb")
    (folder / "heron_0.1.0_amd64.deb").write_text("edited")


def make_missing(folder):
    earlier_release(folder, "heron_0.1.0_amd64.deb", "heron-0.1.0-web.zip")
    (folder / "heron-0.1.0-web.zip").unlink()


def make_escape(folder):
    earlier_release(folder, "heron_0.1.0_amd64.deb")
    (folder.parent / "mine.txt").write_text("mine")
    with open(folder / "SHA256SUMS", "a") as sums:
        sums.write(f"{hashlib.sha256(b'mine').hexdigest()}  ../mine.txt\n")


def make_link(folder):
    earlier_release(folder, "heron_0.1.0_amd64.deb")
    (folder.parent / "mine.txt").write_text("mine")
    (folder / "heron-0.1.0-web.zip").symlink_to("../mine.txt")
    with open(folder / "SHA256SUMS", "a") as sums:
        sums.write(f"{hashlib.sha256(b'mine').hexdigest()}  heron-0.1.0-web.zip\n")


def make_own_sums(folder):
    folder.mkdir()
    (folder / "SHA256SUMS").write_text("mine")


@pytest.mark.parametrize("make, taken", [
    (lambda f: None, True),
    (lambda f: f.mkdir(), True),
    (lambda f: earlier_release(f, "heron_0.1.0_amd64.deb", "heron-0.1.0-linux-x86_64.tar.gz"), True),
    (make_notes, False),        # a file of the user's, even one named like an artifact
    (make_extra, False),        # an earlier release and a file of the user's
    (make_changed, False),      # an earlier release with an artifact edited
    (make_missing, False),      # one with an artifact gone
    (make_escape, False),       # a SHA256SUMS naming a file outside the folder
    (make_link, False),         # an artifact that is a link to a file of the user's
    (make_own_sums, False),     # the user's own SHA256SUMS
    (lambda f: f.write_text("mine"), False),
], ids=["new", "empty", "earlier", "notes", "extra", "changed", "missing", "escape", "link", "own-sums", "file"])
def test_outdir_takes_only_a_new_or_empty_folder_or_an_earlier_release(tmp_path, make, taken):
    folder = tmp_path / "out"
    make(folder)
    before = contents(folder) if folder.is_dir() else None
    result = outdir("outdir_check", folder)
    assert (result.returncode == 0) == taken, result.stderr
    if not taken:
        assert str(folder) in result.stderr
    if before is not None:
        assert contents(folder) == before


def test_outdir_replaces_an_earlier_release_and_stops_at_a_file_that_came_in(tmp_path):
    out = earlier_release(tmp_path / "out", "heron_0.1.0_amd64.deb", "heron-0.1.0-web.zip")
    new = pathlib.Path(outdir("outdir_fresh", out).stdout.strip())
    assert new.parent == tmp_path and new.is_dir() and not any(new.iterdir())
    earlier_release(new, "heron_0.2.0_amd64.deb")
    result = outdir("outdir_replace", new, out)
    assert result.returncode == 0, result.stderr
    assert sorted(contents(out)) == ["SHA256SUMS", "heron_0.2.0_amd64.deb"] and not new.exists()
    # A file that came into OUTDIR while the set was built stops the move; nothing is removed.
    new = earlier_release(pathlib.Path(outdir("outdir_fresh", out).stdout.strip()), "heron_0.3.0_amd64.deb")
    (out / "late.txt").write_text("mine")
    before = contents(out)
    assert outdir("outdir_replace", new, out).returncode != 0
    assert contents(out) == before


def test_release_takes_a_relative_outdir_from_where_it_runs(tmp_path):
    make_notes(tmp_path / "out")
    result = run(TOOLS / "release", "out", cwd=tmp_path)
    assert result.returncode == 2 and f"{tmp_path}/out holds 'heron-notes.zip'" in result.stderr, result.stderr
    assert contents(tmp_path / "out") == {"heron-notes.zip": "mine"}


def test_a_failed_release_leaves_outdir_as_it_was_and_nothing_beside_it(tmp_path):
    out = earlier_release(tmp_path / "dist", "heron_0.1.0_amd64.deb")
    before = contents(out)
    # The build trees cannot be made there: the run fails after making its own folder.
    result = run(TOOLS / "release", "dist", cwd=tmp_path,
                 env={**os.environ, "HERON_RELEASE_BUILD_ROOT": "/dev/null/build"})
    assert result.returncode != 0
    assert contents(out) == before
    assert sorted(p.name for p in tmp_path.iterdir()) == ["dist"]


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q"]))
