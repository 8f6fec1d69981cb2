#!/usr/bin/env bash
# heron-batch's figures, all measured in one run on the release build:
#   - line mode against one heron process per case (a folder, input.txt,
#     heron, output.txt), cases per second and their ratio;
#   - 2 worker threads against 1 on the same lines;
#   - peak memory (maximum resident set) for 1 MB and for 1 GB of lines.
# Usage: bench/batch/run.sh [lines] [process-cases] [rounds]
#   defaults 1000000 lines, 500 cases run as processes, best of 3 rounds.
set -euo pipefail
cd "$(dirname "$0")/../.."
lines=${1:-1000000}
process_cases=${2:-500}
rounds=${3:-3}

cmake --workflow --preset release >/dev/null
heron=$PWD/build/release/src/run/heron
batch=$PWD/build/release/src/batch/heron-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Random triangles (some not triangles), a fixed seed.
awk -v n="$lines" 'BEGIN { srand(11); for (i = 0; i < n; i++)
  printf "%.3f %.2f %d\n", rand() * 1000, rand() * 1000, int(rand() * 1000) }' >"$work/lines.txt"

now() { date +%s%N; }

# One process per case, as a caller without the library would do it.
mkdir "$work/case"
head -n "$process_cases" "$work/lines.txt" >"$work/process_lines.txt"
cd "$work/case"
t0=$(now)
while IFS= read -r line; do
  printf '%s' "$line" >input.txt
  "$heron" >/dev/null || true
done <"$work/process_lines.txt"
t1=$(now)
cd - >/dev/null
process_rate=$(awk -v n="$process_cases" -v ns=$((t1 - t0)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')

# The batch tool, 1 and 2 workers alternating, best round of each.
best1=0
best2=0
for ((r = 0; r < rounds; r++)); do
  for jobs in 1 2; do
    t0=$(now)
    "$batch" -j "$jobs" "$work/lines.txt" >"$work/out.txt"
    t1=$(now)
    ns=$((t1 - t0))
    if ((jobs == 1)); then ((best1 == 0 || ns < best1)) && best1=$ns; else ((best2 == 0 || ns < best2)) && best2=$ns; fi
  done
done
rate1=$(awk -v n="$lines" -v ns=$best1 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
rate2=$(awk -v n="$lines" -v ns=$best2 'BEGIN { printf "%.0f", n / (ns / 1e9) }')

# Peak memory: lines of 1000 bytes (a triangle, then blanks heron skips),
# made as they are read, 1 MB and 1 GB of them.
peak_kb() {
  local bytes=$1
  awk -v n=$((bytes / 1000)) 'BEGIN { pad = sprintf("%994s", ""); for (i = 0; i < n; i++) print "3 4 5" pad }' |
    /usr/bin/time -f '%M' "$batch" -j 2 2>&1 >/dev/null | tail -n 1
}
mb_kb=$(peak_kb 1000000)
gb_kb=$(peak_kb 1000000000)

printf 'one heron process per case: %8s cases/s (%d cases)\n' "$process_rate" "$process_cases"
printf 'heron-batch -j 1:            %8s cases/s (%d lines)\n' "$rate1" "$lines"
printf 'heron-batch -j 2:            %8s cases/s\n' "$rate2"
awk -v b="$rate2" -v p="$process_rate" -v one="$rate1" 'BEGIN {
  printf "batch -j 2 / processes:      %8.0fx\n", b / p
  printf "batch -j 2 / -j 1:           %8.2fx\n", b / one }'
printf 'peak memory, 1 MB of lines:  %8d kB\n' "$mb_kb"
printf 'peak memory, 1 GB of lines:  %8d kB (%s)\n' "$gb_kb" \
  "$(awk -v a="$gb_kb" -v b="$mb_kb" 'BEGIN { printf "%+.1f%%", (a - b) * 100 / b }')"
