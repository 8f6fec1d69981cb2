#!/usr/bin/env bash
# heron-batch's tree mode on a chain of folders, one case at the bottom:
# seconds and peak memory (maximum resident set) at each depth, and their
# ratio to the depth before. A walk linear in the depth doubles both costs
# (less the fixed part) when the depth doubles; the square would quadruple them.
# Usage: bench/batch/deep_tree.sh [heron-batch] [depths...]
#   defaults: the dev build's heron-batch; depths 4000 8000 16000 32000.
# The chains are made under $TMPDIR (default /tmp).
set -euo pipefail
cd "$(dirname "$0")/../.."
batch=${1:-$PWD/build/dev/src/batch/heron-batch}
shift || true
depths=("$@")
[ ${#depths[@]} -gt 0 ] || depths=(4000 8000 16000 32000)
work=$(mktemp -d)
trap 'rm -rf "$work" 2>/dev/null || true' EXIT

# A chain past the path limit cannot be made by paths: one level at a time
# from the level above (python's dir_fd), and removed the same way.
make_chain() {
  python3 - "$1" "$2" <<'PY'
import os, sys
top, depth = sys.argv[1], int(sys.argv[2])
os.mkdir(top)
fd = os.open(top, os.O_RDONLY)
for _ in range(depth):
    os.mkdir("d", dir_fd=fd)
    nxt = os.open("d", os.O_RDONLY, dir_fd=fd)
    os.close(fd)
    fd = nxt
with open(os.open("input.txt", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd), "w") as f:
    f.write("3 4 5")
PY
}
remove_chain() {
  python3 - "$1" <<'PY'
import os, shutil, sys
top = sys.argv[1]
fd = os.open(top, os.O_RDONLY)
while True:
    try:
        os.rename("d/d", "rest", src_dir_fd=fd, dst_dir_fd=fd)
    except OSError:
        break
    shutil.rmtree(os.path.join(top, "d"))
    os.rename("rest", "d", src_dir_fd=fd, dst_dir_fd=fd)
shutil.rmtree(top)
PY
}

printf '%8s %10s %10s %12s %12s\n' depth seconds "peak KiB" "time ratio" "memory ratio"
previous_seconds="" previous_kib=""
for depth in "${depths[@]}"; do
  make_chain "$work/t" "$depth"
  /usr/bin/time -f '%e %M' -o "$work/time" "$batch" --tree --report "$work/r.tsv" "$work/t" >"$work/out" 2>"$work/err" || true
  read -r seconds kib < <(tail -n 1 "$work/time")
  summary=$(tr '\n' ' ' <"$work/out")
  ratio_t="" ratio_m=""
  if [ -n "$previous_seconds" ]; then
    ratio_t=$(awk -v a="$seconds" -v b="$previous_seconds" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    ratio_m=$(awk -v a="$kib" -v b="$previous_kib" 'BEGIN { printf "%.2f", a / b }')
  fi
  printf '%8s %10s %10s %12s %12s   %s\n' "$depth" "$seconds" "$kib" "$ratio_t" "$ratio_m" "$summary"
  previous_seconds=$seconds previous_kib=$kib
  remove_chain "$work/t"
done
