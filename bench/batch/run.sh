#!/usr/bin/env bash
# heron-batch's figures, all measured in one run on the release build:
#   - line mode against one heron process per case (a folder, input.txt,
#     heron, output.txt), cases per second and their ratio;
#   - 2 worker threads against 1 on the same lines, and against two -j 1
#     processes at once (the most 2 processors give this work);
#   - peak memory (maximum resident set) for 1 MB and for 1 GB of lines;
#   - processor time (user + system, all threads) per case at -j 1 and -j 2
#     against the whole core's time per triangle (core_bench's heron_core,
#     run here too) on lines like the core's (valid triangles, sides 1 to
#     10^4 with 0 to 3 decimals). Processor time, not wall time: it holds on
#     a machine shared with other work. From it, and from the busiest
#     thread's share of it (perf samples by thread, when perf is there), the
#     speed-up -j 2 allows over -j 1 on 2 idle processors: a run goes no
#     faster than its busiest thread, nor than 2 processors give its whole
#     processor time; at -j 1 the busiest thread sets the pace.
# Usage: bench/batch/run.sh [lines] [process-cases] [rounds]
#   defaults 1000000 lines, 500 cases run as processes, best of 3 rounds.
# HERON_BATCH_ONLY_CPU=1 measures only the processor times; HERON_BATCH_OTHER
# names another heron-batch binary (an earlier build) measured beside this
# one, round by round, in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
lines=${1:-1000000}
process_cases=${2:-500}
rounds=${3:-3}
only_cpu=${HERON_BATCH_ONLY_CPU:-0}
other=${HERON_BATCH_OTHER:-}

cmake --workflow --preset release >/dev/null
cmake --preset bench >/dev/null
cmake --build build/bench --target core_bench >/dev/null
heron=$PWD/build/release/src/run/heron
batch=$PWD/build/release/src/batch/heron-batch
core_bench=$PWD/build/bench/bench/core/core_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source bench/support/cpu_seconds.sh

# Lines like the core benchmark's triangles: valid, sides 1 to 10^4 written
# with 0 to 3 decimals.
awk -v n="$lines" 'BEGIN { srand(12); fmt[0] = "%.0f"; fmt[1] = "%.1f"; fmt[2] = "%.2f"; fmt[3] = "%.3f"
  while (made < n) {
    for (k = 0; k < 3; k++) { t[k] = sprintf(fmt[int(rand() * 4)], 1 + rand() * 9999); v[k] = t[k] + 0 }
    if (v[0] + v[1] <= v[2] * 1.001 || v[1] + v[2] <= v[0] * 1.001 || v[0] + v[2] <= v[1] * 1.001) continue
    print t[0], t[1], t[2]; made++ } }' >"$work/triangles.txt"

# The whole core's time per triangle, median of 5 repetitions.
core_ns=$("$core_bench" --benchmark_filter='^heron_core$' --benchmark_repetitions=5 \
  2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' | awk '$1 == "heron_core_median" { sub(/ns$/, "", $NF); print $NF }')

# The busiest thread's share of the processor time (1 without perf).
busiest_share() {
  if ! command -v perf >/dev/null; then echo 1; return; fi
  perf record -q -F 4000 -o "$work/perf.data" "$@" >/dev/null 2>&1 || { echo 1; return; }
  perf report -i "$work/perf.data" --stdio --sort pid 2>/dev/null |
    awk '$1 ~ /%$/ { sub(/%/, "", $1); if ($1 + 0 > m) m = $1 + 0 } END { printf "%.3f", (m ? m : 100) / 100 }'
}

# Best (least) processor time of the rounds, per case, -j 1 and -j 2 (and the
# other binary's), alternating.
declare -A best
for ((r = 0; r < rounds; r++)); do
  for binary in "$batch" ${other:+"$other"}; do
    for jobs in 1 2; do
      s=$(cpu_seconds "$work/cpu_out.txt" "$binary" -j "$jobs" "$work/triangles.txt")
      if [[ -f $work/cpu_first.txt ]]; then
        cmp -s "$work/cpu_out.txt" "$work/cpu_first.txt" || { echo "results differ: $binary -j $jobs" >&2; exit 1; }
      else
        mv "$work/cpu_out.txt" "$work/cpu_first.txt"
      fi
      key="$binary $jobs"
      if [[ -z ${best[$key]:-} ]] || awk -v a="$s" -v b="${best[$key]}" 'BEGIN { exit !(a < b) }'; then
        best[$key]=$s
      fi
    done
  done
done
printf 'whole core (core_bench heron_core):   %7.1f ns per triangle\n' "$core_ns"
for binary in "$batch" ${other:+"$other"}; do
  share1=$(busiest_share "$binary" -j 1 "$work/triangles.txt")
  share2=$(busiest_share "$binary" -j 2 "$work/triangles.txt")
  awk -v one="${best[$binary 1]}" -v two="${best[$binary 2]}" -v n="$lines" -v core="$core_ns" \
    -v s1="$share1" -v s2="$share2" -v name="$binary" 'BEGIN {
    p1 = one * 1e9 / n; p2 = two * 1e9 / n
    rate2 = 2 / p2; if (1 / (s2 * p2) < rate2) rate2 = 1 / (s2 * p2)
    printf "%s\n", name
    printf "  -j 1, processor time:   %7.1f ns per case (%.2fx the core); busiest thread %.0f%%\n", p1, p1 / core, s1 * 100
    printf "  -j 2, processor time:   %7.1f ns per case (%.2fx -j 1); busiest thread %.0f%%\n", p2, p2 / p1, s2 * 100
    printf "  -j 2 on 2 idle processors: at most %.2fx the cases per second of -j 1\n", rate2 * s1 * p1 }'
done
if ((only_cpu)); then exit 0; fi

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

# The batch tool, 1 and 2 workers alternating, best round of each; and, as
# the most two processors give this work, two -j 1 runs at once, each over
# the same lines (their cases a second together: twice the lines over the
# later end). Two busy processors of a machine may each run slower than one
# alone (a shared cache, a lower clock, virtual processors sharing a core),
# which no program can make up.
best1=0
best2=0
best_pair=0
for ((r = 0; r < rounds; r++)); do
  for jobs in 1 2 pair; do
    t0=$(now)
    if [[ $jobs == pair ]]; then
      "$batch" -j 1 "$work/lines.txt" >"$work/out_a.txt" &
      "$batch" -j 1 "$work/lines.txt" >"$work/out_b.txt"
      wait
    else
      "$batch" -j "$jobs" "$work/lines.txt" >"$work/out.txt"
    fi
    t1=$(now)
    ns=$((t1 - t0))
    case $jobs in
      1) ((best1 == 0 || ns < best1)) && best1=$ns ;;
      2) ((best2 == 0 || ns < best2)) && best2=$ns ;;
      pair) ((best_pair == 0 || ns < best_pair)) && best_pair=$ns ;;
    esac
  done
done
rate1=$(awk -v n="$lines" -v ns=$best1 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
rate2=$(awk -v n="$lines" -v ns=$best2 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
rate_pair=$(awk -v n="$lines" -v ns=$best_pair 'BEGIN { printf "%.0f", 2 * n / (ns / 1e9) }')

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
printf 'two -j 1 runs at once:       %8s cases/s (the most 2 processors give)\n' "$rate_pair"
awk -v b="$rate2" -v p="$rate_pair" -v one="$rate1" 'BEGIN {
  printf "two -j 1 at once / -j 1:     %8.2fx\n", p / one
  printf "batch -j 2 / two at once:    %8.2fx\n", b / p }'
printf 'peak memory, 1 MB of lines:  %8d kB\n' "$mb_kb"
printf 'peak memory, 1 GB of lines:  %8d kB (%s)\n' "$gb_kb" \
  "$(awk -v a="$gb_kb" -v b="$mb_kb" 'BEGIN { printf "%+.1f%%", (a - b) * 100 / b }')"
