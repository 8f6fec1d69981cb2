#!/usr/bin/env bash
# The spread of a benchmark program's ratios over several runs: runs it RUNS
# times (one after the other) and prints, for each pair its ratio printer
# names (bench/support/ratio_reporter.h), both times and the ratio as the
# median and [least-most] of the runs; and the same for each user counter
# (name=value) of a median row, as x87_bench reports its figures.
# docs/benchmarks.md quotes these.
# Usage: bench/spread.sh RUNS PROGRAM [ARGS...]
#   e.g. bench/spread.sh 5 build/bench/bench/core/core_bench --benchmark_repetitions=9
#          --benchmark_report_aggregates_only=true
set -euo pipefail
if (($# < 2)) || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: bench/spread.sh RUNS PROGRAM [ARGS...]" >&2
  exit 2
fi
runs=$1
shift
lines=$(mktemp)
counters=$(mktemp)
trap 'rm -f "$lines" "$counters"' EXIT
for ((r = 0; r < runs; r++)); do
  "$@" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g' >"$counters.run"
  awk -v r="$r" '$5 == "ratio" { print r, $1, $2, $3, $4, $6 }' "$counters.run" >>"$lines"
  awk '$1 ~ /_median$/ { for (i = 2; i <= NF; i++) if ($i ~ /=/) { split($i, kv, "="); print $1, kv[1], kv[2] } }' \
    "$counters.run" >>"$counters"
done
rm -f "$counters.run"
awk -v runs="$runs" '
  function sort(v, k,   i, j, t) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
      if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t } }
  function spread(v, k, f) { sort(v, k)
    return sprintf(f " [" f "-" f "]", k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2, v[1], v[k]) }
  { key = $2 " / " $4; if (!(key in n)) order[++keys] = key
    k = ++n[key]; ours[key, k] = $3; theirs[key, k] = $5; ratio[key, k] = $6 }
  END { printf "%d runs: median [least-most] of each run'"'"'s figure (ns, CPU time)\n", runs
    for (i = 1; i <= keys; i++) { key = order[i]; k = n[key]
      for (j = 1; j <= k; j++) { a[j] = ours[key, j]; b[j] = theirs[key, j]; c[j] = ratio[key, j] }
      printf "  %-40s %-22s %-22s ratio %s\n", key, spread(a, k, "%.1f"), spread(b, k, "%.1f"), spread(c, k, "%.3f") } }' "$lines"
[[ -s $counters ]] && awk '
  function sort(v, k,   i, j, t) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
      if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t } }
  { key = $1 " " $2; if (!(key in n)) order[++keys] = key; v[key, ++n[key]] = $3 + 0 }
  END { print "counters of the median rows: median [least-most]"
    for (i = 1; i <= keys; i++) { key = order[i]; k = n[key]; for (j = 1; j <= k; j++) a[j] = v[key, j]; sort(a, k)
      printf "  %-44s %.3g [%.3g-%.3g]\n", key, k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2, a[1], a[k] } }' "$counters"
exit 0
