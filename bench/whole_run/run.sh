#!/usr/bin/env bash
# Times a whole heron run against the floor (a minimal static C program that
# opens, reads and writes the same files with raw system calls), alternating
# the two in one run, and prints the ratios of wall time and of instructions.
# Usage: bench/whole_run/run.sh [rounds]   (builds the release preset first)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-2000}

cmake --workflow --preset release >/dev/null
heron=$PWD/build/release/src/run/heron
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/floor" bench/whole_run/floor.c
printf '3 4 5\r\n' >"$work/input.txt"
cd "$work"

now() { date +%s%N; }
heron_ns=0
floor_ns=0
for ((i = 0; i < rounds; i++)); do
  t0=$(now); "$heron"; t1=$(now); ./floor; t2=$(now)
  heron_ns=$((heron_ns + t1 - t0))
  floor_ns=$((floor_ns + t2 - t1))
done
[[ "$(cat output.txt)" == $'s=6.00\r' ]] || { echo "unexpected output.txt" >&2; exit 1; }

instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
printf 'rounds:             %d each, alternating\n' "$rounds"
printf 'wall time per run:  heron %d us, floor %d us, ratio %s\n' \
  $((heron_ns / rounds / 1000)) $((floor_ns / rounds / 1000)) \
  "$(awk -v a=$heron_ns -v b=$floor_ns 'BEGIN { printf "%.3f", a / b }')"
if command -v valgrind >/dev/null; then
  hi=$(instructions "$heron")
  fi_=$(instructions ./floor)
  printf 'instructions:       heron %d, floor %d, ratio %s\n' "$hi" "$fi_" \
    "$(awk -v a="$hi" -v b="$fi_" 'BEGIN { printf "%.3f", a / b }')"
fi
