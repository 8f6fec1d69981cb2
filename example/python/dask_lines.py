"""Runs every line of some text files through heron on a local Dask cluster.

    python3 dask_lines.py 'corpus/*.txt' results

writes results/00000.txt, results/00001.txt, ... (one per input file, in
order; a line of output per line of input, as heron-batch prints it) and
prints their paths. The worker processes of the cluster import this file
again, so the work starts only under the `if __name__ == "__main__":` guard.
"""

import sys

from distributed import Client, LocalCluster

import heron.dask


def main(pattern, output_dir):
    with LocalCluster(n_workers=2, threads_per_worker=1) as cluster, Client(cluster):
        paths = heron.dask.run_text_files(pattern, output_dir)
    for path in paths:  # absolute paths, in input order
        print(path)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: python3 dask_lines.py PATTERN OUTPUT_DIR")
    main(sys.argv[1], sys.argv[2])
