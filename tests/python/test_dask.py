"""heron.dask: files of lines through Dask, against heron-batch and the module."""

import json
import random
import subprocess
from pathlib import Path

import pytest

dask = pytest.importorskip("dask", reason="Dask is not installed (apt-get install python3-dask)")
import heron  # noqa: E402
import heron.dask  # noqa: E402
from conftest import EDGE_CASES, case_count, random_input, seed  # noqa: E402


def write_corpus(folder, files, lines_per_file, corpus_seed):
    """Files of random lines; some end without a line break, some use CR LF,
    some are empty; bytes above 127 and lone CRs appear inside lines."""
    rng = random.Random(corpus_seed)
    folder.mkdir()
    paths = []
    for index in range(files):
        lines = [random_input(rng).replace(b"\n", b" ") for _ in range(rng.randrange(lines_per_file + 1))]
        if index == 0:
            lines += [case.replace(b"\n", b" ") for case in EDGE_CASES] + [b"", b"\r", b"3 4 5\r", b"\xe9 1 1"]
        data = b"".join(line + rng.choice([b"\n", b"\r\n"]) for line in lines)
        if rng.randrange(2) and data:
            data = data[:-1]  # the last line without its break
        path = folder / f"part-{index:03d}.txt"
        path.write_bytes(data)
        paths.append(path)
    paths.append(folder / "part-empty.txt")
    paths[-1].write_bytes(b"")
    return sorted(paths)


def lines_of(path):
    """heron-batch's cases of a file: its lines without the line break."""
    data = path.read_bytes()
    lines = data.split(b"\n")
    return lines[:-1] if lines[-1] == b"" else lines


def results_in(folder):
    files = sorted(folder.glob("[0-9]*.txt"))
    return files, [line for f in files for line in f.read_text("ascii").splitlines()]


def batch_lines(heron_batch, paths):
    done = subprocess.run([heron_batch, "-j", "2", *map(str, paths)], capture_output=True, check=True, timeout=300)
    return done.stdout.decode("ascii").splitlines()


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    return write_corpus(tmp_path_factory.mktemp("corpus") / "in", 6, case_count(3000), seed() + 100)


def test_one_output_file_per_partition_in_order(corpus, tmp_path):
    """Files and blocks of files, on the synchronous scheduler: the results in
    file-name order are the module's line mode on the corpus's lines."""
    expected = [heron.run_lines(lines_of(path)) for path in corpus]
    paths = heron.dask.run_text_files(str(corpus[0].parent / "*.txt"), str(tmp_path / "files"), scheduler="sync")
    files, lines = results_in(tmp_path / "files")
    assert [Path(p) for p in paths] == files and len(files) == len(corpus)
    assert [f.read_text("ascii").splitlines() for f in files] == expected

    heron.dask.run_text_files([str(p) for p in corpus], str(tmp_path / "blocks"), blocksize=4096,
                              scheduler="sync")
    files, lines = results_in(tmp_path / "blocks")
    assert len(files) > len(corpus) and lines == [line for file in expected for line in file]


def test_the_output_folder_holds_exactly_this_runs_results(tmp_path):
    """Three files into out/, two inputs deleted, run again: the earlier parts
    are refused, then replaced only when asked; nothing else is touched."""
    inputs = tmp_path / "in"
    inputs.mkdir()
    for index in range(3):
        (inputs / f"{index}.txt").write_bytes(b"3 4 5\n" * (index + 1))
    out = tmp_path / "out"
    first = heron.dask.run_text_files(str(inputs / "*.txt"), str(out), scheduler="sync")
    assert first == [str(out / f"0000{i}.txt") for i in range(3)]
    (inputs / "1.txt").unlink()
    (inputs / "2.txt").unlink()
    with pytest.raises(FileExistsError, match="already holds 4 files .*overwrite=True"):
        heron.dask.run_text_files(str(inputs / "*.txt"), str(out), scheduler="sync")
    assert sorted(p.name for p in out.iterdir()) == ["00000.txt", "00001.txt", "00002.txt", heron.dask.MANIFEST]

    second = heron.dask.run_text_files(str(inputs / "*.txt"), str(out), overwrite=True, scheduler="sync")
    assert second == [str(out / "00000.txt")]
    assert sorted(p.name for p in out.iterdir()) == ["00000.txt", heron.dask.MANIFEST]  # no temporaries, nothing earlier
    assert json.loads((out / heron.dask.MANIFEST).read_text())["complete"] is True
    assert (out / "00000.txt").read_bytes() == b"s=6.00\n"

    (out / "notes.txt").write_text("mine")
    with pytest.raises(FileExistsError, match="not results of run_text_files .*notes.txt"):
        heron.dask.run_text_files(str(inputs / "*.txt"), str(out), overwrite=True, scheduler="sync")
    assert (out / "notes.txt").read_text() == "mine" and (out / "00000.txt").exists()
    with pytest.raises(NotADirectoryError):
        heron.dask.run_text_files(str(inputs / "*.txt"), str(out / "notes.txt"), scheduler="sync")


def test_overwrite_removes_only_what_a_manifest_names(tmp_path):
    """A user's 12345.txt is no earlier result; an interrupted run's parts and
    temporaries are, by its manifest; a damaged manifest removes nothing."""
    inputs = tmp_path / "in"
    inputs.mkdir()
    (inputs / "a.txt").write_bytes(b"3 4 5\n")
    out = tmp_path / "out"
    out.mkdir()
    (out / "12345.txt").write_text("mine")
    with pytest.raises(FileExistsError, match="not results of run_text_files .*12345.txt"):
        heron.dask.run_text_files(str(inputs / "*.txt"), str(out), overwrite=True, scheduler="sync")
    assert (out / "12345.txt").read_text() == "mine"

    (out / "12345.txt").unlink()
    # What a run cut short leaves: its manifest, not complete, one part and one temporary.
    pending = heron.dask.run_text_files(str(inputs / "*.txt"), str(out), compute=False)
    assert json.loads((out / heron.dask.MANIFEST).read_text())["complete"] is False
    temporary = json.loads((out / heron.dask.MANIFEST).read_text())["temporaries"][0]
    (out / temporary).write_bytes(b"s=6.0")
    assert len(pending) == 1
    heron.dask.run_text_files(str(inputs / "*.txt"), str(out), overwrite=True, scheduler="sync")
    assert sorted(p.name for p in out.iterdir()) == ["00000.txt", heron.dask.MANIFEST]

    for damaged in ["{", '{"parts": ["../in/a.txt"], "temporaries": []}', '{"parts": 5}']:
        (out / heron.dask.MANIFEST).write_text(damaged)
        with pytest.raises(FileExistsError, match="not removing anything"):
            heron.dask.run_text_files(str(inputs / "*.txt"), str(out), overwrite=True, scheduler="sync")
        assert (out / "00000.txt").exists() and (inputs / "a.txt").exists()


@pytest.mark.parametrize("output", ["data", "data/.", ".", "link"])
def test_a_folder_holding_the_inputs_is_refused(tmp_path, output):
    """The inputs stay where they are, whatever overwrite says, also when the
    folder holding them is named through a link or is above them."""
    data = tmp_path / "data"
    data.mkdir()
    (data / "20240101.txt").write_bytes(b"3 4 5\n")
    (tmp_path / "link").symlink_to(data)
    with pytest.raises(ValueError, match="holds the input"):
        heron.dask.run_text_files(str(data / "*.txt"), str(tmp_path / output), overwrite=True, scheduler="sync")
    assert (data / "20240101.txt").read_bytes() == b"3 4 5\n" and sorted(p.name for p in data.iterdir()) == ["20240101.txt"]


def test_a_pattern_matching_nothing_makes_no_folder(tmp_path):
    with pytest.raises(OSError, match="no files"):
        heron.dask.run_text_files(str(tmp_path / "missing" / "*.txt"), str(tmp_path / "out"), scheduler="sync")
    assert not (tmp_path / "out").exists()


def test_any_fsspec_storage_holds_input_and_output():
    """The memory:// file system: the folder is made by fsspec, not os."""
    import fsspec

    memory = fsspec.filesystem("memory")
    memory.pipe("/heron-test/in/a.txt", b"3 4 5\n1 2 10")
    memory.pipe("/heron-test/in/b.txt", b"x\r\n")
    try:
        paths = heron.dask.run_text_files("memory://heron-test/in/*.txt", "memory://heron-test/out/new",
                                          scheduler="sync")
        assert paths == ["memory:///heron-test/out/new/00000.txt", "memory:///heron-test/out/new/00001.txt"]
        assert [memory.cat(path) for path in paths] == [b"s=6.00\nRuntime error 207 at 004010A5\n",
                                                        b"Runtime error 106 at 00401057\n"]
        assert not Path("memory:").exists()
    finally:
        memory.rm("/heron-test", recursive=True)


def test_the_partition_text():
    assert heron.dask.run_partition(["3 4 5\n", "1 2 10"]) == ["s=6.00\nRuntime error 207 at 004010A5\n"]
    assert heron.dask.run_partition([]) == []


@pytest.fixture(scope="module")
def cluster_client():
    distributed = pytest.importorskip("distributed", reason="distributed is not installed (apt-get install python3-distributed)")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, host="127.0.0.1",
                                  dashboard_address=None, silence_logs=40) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def test_two_worker_processes_give_heron_batch_lines(cluster_client, corpus, tmp_path, heron_batch):
    """Every line of a random corpus through a local cluster of two worker
    processes, compared with heron-batch run on the same files."""
    heron.dask.run_text_files(str(corpus[0].parent / "*.txt"), str(tmp_path / "out"), blocksize=64 * 1024)
    _, lines = results_in(tmp_path / "out")
    assert len(cluster_client.scheduler_info()["workers"]) == 2
    expected = batch_lines(heron_batch, corpus)
    assert len(lines) == len(expected)
    assert [i for i, (a, b) in enumerate(zip(lines, expected)) if a != b][:10] == []


def test_two_worker_processes_give_the_module_lines(cluster_client, corpus, tmp_path):
    heron.dask.run_text_files(str(corpus[0].parent / "*.txt"), str(tmp_path / "out"))
    _, lines = results_in(tmp_path / "out")
    assert lines == [line for path in corpus for line in heron.run_lines(lines_of(path))]
