#!/usr/bin/env bash
# heron-batch's tree mode against its floor: tree_floor.c, a C program that
# makes only the system calls a case needs (walk by openat and getdents64;
# open, lock, read, close input.txt; create or truncate, lock, write, close
# output.txt) and computes nothing. Both run alternately over the same tree
# of folders (each a case, a triangle in its input.txt) in memory (/dev/shm
# where there is one), after a first run of each that warms the cache and
# leaves every output.txt in place, as a rerun finds them. Quoted: the least
# processor time (user + system) of the rounds per folder, heron-batch -j 1
# against the floor, and the system calls per case of each (strace -f -c on a
# smaller tree, the calls of an empty tree taken off). The floor is measured
# a second time built with RULE_CALLS: with the calls heron-batch keeps for
# its rules (three fstat, ftruncate under the lock), what is left above it is
# heron-batch's own work.
# Usage: bench/batch/tree.sh [heron-batch] [folders] [rounds]
#   defaults: the release build's heron-batch (built here), 100000 folders,
#   5 rounds. The tree is made under $HERON_TREE_DIR (default /dev/shm, else
#   $TMPDIR) and removed at the end. HERON_TREE_OTHER names another
#   heron-batch (an earlier build) measured beside it, round by round.
set -euo pipefail
cd "$(dirname "$0")/../.."
batch=${1:-}
folders=${2:-100000}
rounds=${3:-5}
other=${HERON_TREE_OTHER:-}
if [[ -z $batch ]]; then
  cmake --preset release >/dev/null
  cmake --build build/release --target heron-batch >/dev/null
  batch=$PWD/build/release/src/batch/heron-batch
fi
place=${HERON_TREE_DIR:-/dev/shm}
[[ -d $place && -w $place ]] || place=${TMPDIR:-/tmp}
work=$(mktemp -d "$place/heron-tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/tree_floor" bench/batch/tree_floor.c
cc -O2 -DRULE_CALLS -o "$work/tree_floor_rules" bench/batch/tree_floor.c

# A tree of `count` case folders, 1000 to a parent folder, each input.txt a
# valid triangle with sides 1 to 10^4 written with 0 to 3 decimals.
make_tree() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
top, count = sys.argv[1], int(sys.argv[2])
rng = random.Random(12)
os.makedirs(top)
made = 0
while made < count:
    sides = sorted(round(rng.uniform(1, 10000), rng.randrange(4)) for _ in range(3))
    if sides[0] + sides[1] <= sides[2] * 1.001:
        continue
    rng.shuffle(sides)
    folder = os.path.join(top, "p%03d" % (made // 1000), "c%03d" % (made % 1000))
    os.makedirs(folder)
    with open(os.path.join(folder, "input.txt"), "w") as f:
        f.write(" ".join(str(s) for s in sides) + "\n")
    made += 1
PY
}

source bench/support/cpu_seconds.sh

# System calls of one run (all threads).
calls() {
  strace -f -c -o "$work/strace.txt" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.txt"
}

make_tree "$work/t" "$folders"
mkdir "$work/empty"
heron_run=("$batch" -j 1 --tree "$work/t")
floor_run=("$work/tree_floor" "$work/t")
rules_run=("$work/tree_floor_rules" "$work/t")
cpu_seconds /dev/null "${heron_run[@]}" >/dev/null
cpu_seconds /dev/null "${floor_run[@]}" >/dev/null
cpu_seconds /dev/null "${rules_run[@]}" >/dev/null

least() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }
best_heron="" best_floor="" best_rules="" best_other=""
for ((r = 0; r < rounds; r++)); do
  best_heron=$(least "$(cpu_seconds /dev/null "${heron_run[@]}")" "$best_heron")
  best_floor=$(least "$(cpu_seconds /dev/null "${floor_run[@]}")" "$best_floor")
  best_rules=$(least "$(cpu_seconds /dev/null "${rules_run[@]}")" "$best_rules")
  if [[ -n $other ]]; then
    best_other=$(least "$(cpu_seconds /dev/null "$other" -j 1 --tree "$work/t")" "$best_other")
  fi
done

# Calls per case on a tree of 1000 cases, each program's calls on an empty
# tree (its start and end) taken off; after a first run, as in the rounds.
make_tree "$work/s" 1000
"$batch" -j 1 --tree "$work/s" >/dev/null
"$work/tree_floor" "$work/s" >/dev/null
"$work/tree_floor_rules" "$work/s" >/dev/null
heron_calls=$(($(calls "$batch" -j 1 --tree "$work/s") - $(calls "$batch" -j 1 --tree "$work/empty")))
if [[ -n $other ]]; then
  other_calls=$(($(calls "$other" -j 1 --tree "$work/s") - $(calls "$other" -j 1 --tree "$work/empty")))
fi
floor_calls=$(($(calls "$work/tree_floor" "$work/s") - $(calls "$work/tree_floor" "$work/empty")))
rules_calls=$(($(calls "$work/tree_floor_rules" "$work/s") - $(calls "$work/tree_floor_rules" "$work/empty")))

awk -v h="$best_heron" -v f="$best_floor" -v n="$folders" -v r="$rounds" \
  -v hc="$heron_calls" -v fc="$floor_calls" -v u="$best_rules" -v uc="$rules_calls" 'BEGIN {
  printf "%d case folders, least of %d rounds, processor time (user + system)\n", n, r
  printf "  heron-batch -j 1 --tree  %8.0f ns a folder  %6.2f system calls a case\n", h * 1e9 / n, hc / 1000
  printf "  tree_floor (C)           %8.0f ns a folder  %6.2f system calls a case\n", f * 1e9 / n, fc / 1000
  printf "  ratio                    %8.2f x\n", h / f
  printf "  floor with rule calls    %8.0f ns a folder  %6.2f system calls a case\n", u * 1e9 / n, uc / 1000
  printf "  its ratio to the floor   %8.2f x\n", u / f
  printf "  heron-batch against it   %8.2f x\n", h / u }'
if [[ -n $other ]]; then
  awk -v o="$best_other" -v f="$best_floor" -v n="$folders" -v oc="$other_calls" -v name="$other" 'BEGIN {
  printf "  other: %s\n", name
  printf "  other -j 1 --tree        %8.0f ns a folder  %6.2f system calls a case\n", o * 1e9 / n, oc / 1000
  printf "  other against the floor  %8.2f x\n", o / f }'
fi
