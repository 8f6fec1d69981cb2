#!/usr/bin/env bash
# heron-batch -j 1 on each kind of line, against the plain C loop
# (c_loop.c) and the chunked floor (chunk_floor.c) on the same lines, all in
# one run, processor time (user + system), alternating round by round:
#   easy   %d %d %d, small valid triangles
#   valid  %.3f x3, valid triangles up to 10^6
#   hard   %.18e x3 (19 significant digits and an exponent)
#   long   40 integer digits and 8 fraction digits x3
#   error  sides that are no triangle: each line ends in error 207
#   mix    the five above, line by line in turn
# For each kind: heron-batch / C loop, heron-batch / floor and C loop / floor,
# the median and the spread (least-most) of the rounds' ratios, each ratio
# taken within one round.
# Then, with HERON_LINES_THREADS="2 4 8" (say), -j N against N -j 1
# processes side by side on the same lines split N ways, processor time and
# wall time, on the valid lines.
# With HERON_LINES_INSTRUCTIONS=N, instead: the instructions a line of each
# kind takes (callgrind, N lines, less a run on no line), for heron-batch and,
# with HERON_LINES_OTHER=PATH, another heron-batch binary (an earlier build)
# beside it, every output compared. Under valgrind the formula runs on the
# software unit (its x87 is not the hardware's, and the self-test sees it).
# Usage: bench/lines/kinds.sh [lines] [rounds]   (defaults 1000000, 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
lines=${1:-1000000}
rounds=${2:-5}
threads=${HERON_LINES_THREADS:-}
counted=${HERON_LINES_INSTRUCTIONS:-}
other=${HERON_LINES_OTHER:-}

cmake --workflow --preset release >/dev/null
batch=$PWD/build/release/src/batch/heron-batch
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/c_loop" bench/lines/c_loop.c -lm
cc -O2 -o "$work/floor" bench/lines/chunk_floor.c
source bench/support/cpu_seconds.sh

kinds=(easy valid hard long error mix)
awk -v n="$lines" -v dir="$work" 'BEGIN { srand(32)
  for (i = 0; i < n; i++) {
    do { a = 1 + int(rand() * 99); b = 1 + int(rand() * 99); c = 1 + int(rand() * 99) }
    while (a + b <= c || b + c <= a || a + c <= b)
    easy = sprintf("%d %d %d", a, b, c)
    do { a = rand() * 1e6; b = rand() * 1e6; c = rand() * 1e6 } while (a + b <= c || b + c <= a || a + c <= b)
    valid = sprintf("%.3f %.3f %.3f", a, b, c)
    do { a = rand() * 1e6; b = rand() * 1e6; c = rand() * 1e6 } while (a + b <= c || b + c <= a || a + c <= b)
    hard = sprintf("%.18e %.18e %.18e", a, b, c)
    # Leading digits 5, 6 and 7 (in some order) always make a triangle.
    long = ""
    for (k = 0; k < 3; k++) {
      side = (5 + (i + k) % 3) ""
      for (d = 1; d < 40; d++) side = side int(rand() * 10)
      side = side "."
      for (d = 0; d < 8; d++) side = side int(rand() * 10)
      long = long (k ? " " : "") side
    }
    a = 1 + int(rand() * 999); b = 1 + int(rand() * 999)
    error = sprintf("%d %d %d", a, b, a + b + 1 + int(rand() * 999))
    print easy >(dir "/easy.txt"); print valid >(dir "/valid.txt"); print hard >(dir "/hard.txt")
    print long >(dir "/long.txt"); print error >(dir "/error.txt")
    m = i % 5
    print (m == 0 ? easy : m == 1 ? valid : m == 2 ? hard : m == 3 ? long : error) >(dir "/mix.txt")
  } }'

# The error lines do end in error 207 (and the others do not).
grep -c 'error 207' <("$batch" -j 1 "$work/error.txt") | grep -qx "$lines" ||
  { echo "not every error line ends in error 207" >&2; exit 1; }

if [[ -n $counted ]]; then
  instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
      awk '/refs:/ { gsub(",", "", $NF); print $NF }'
  }
  : >"$work/none.txt"
  echo "instructions a line, $counted lines a kind (callgrind)"
  printf '%-6s' kind
  for binary in "$batch" ${other:+"$other"}; do printf ' %12s' "$(basename "$(dirname "$binary")")/$(basename "$binary")"; done
  echo
  for kind in "${kinds[@]}"; do
    head -n "$counted" "$work/$kind.txt" >"$work/counted.txt"
    printf '%-6s' "$kind"
    for binary in "$batch" ${other:+"$other"}; do
      base=$(instructions "$binary" -j 1 "$work/none.txt")
      all=$(instructions "$binary" -j 1 "$work/counted.txt")
      printf ' %12.0f' "$(awk -v a="$all" -v b="$base" -v n="$counted" 'BEGIN { print (a - b) / n }')"
    done
    echo
    if [[ -n $other ]] && ! cmp -s <("$batch" -j 1 "$work/$kind.txt") <("$other" -j 1 "$work/$kind.txt"); then
      echo "results differ: $kind" >&2
      exit 1
    fi
  done
  exit 0
fi

for ((r = 0; r < rounds; r++)); do
  for kind in "${kinds[@]}"; do
    h=$(cpu_seconds /dev/null "$batch" -j 1 "$work/$kind.txt")
    c=$(cpu_seconds /dev/null "$work/c_loop" "$work/$kind.txt")
    f=$(cpu_seconds /dev/null "$work/floor" "$work/$kind.txt")
    echo "$kind $h $c $f" >>"$work/times.txt"
  done
done

echo "heron-batch -j 1 / C loop / chunked floor, processor time, $lines lines a kind, $rounds rounds"
echo "(median [least-most] of the rounds; ns per line: medians)"
printf '%-6s %-22s %-22s %-22s %s\n' kind 'heron / C loop' 'heron / floor' 'C loop / floor' 'ns: heron C floor'
for kind in "${kinds[@]}"; do
  awk -v kind="$kind" -v n="$lines" '
    function median(v, k,   i, j, t) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
        if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2 }
    function spread(v, k,   i, lo, hi) { lo = v[1]; hi = v[1]
      for (i = 2; i <= k; i++) { if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
      return sprintf("%.2f [%.2f-%.2f]", median(v, k), lo, hi) }
    $1 == kind { k++; hc[k] = $2 / $3; hf[k] = $2 / $4; cf[k] = $3 / $4; h[k] = $2; c[k] = $3; f[k] = $4 }
    END { printf "%-6s %-22s %-22s %-22s %.0f %.0f %.0f\n", kind, spread(hc, k), spread(hf, k), spread(cf, k),
            median(h, k) * 1e9 / n, median(c, k) * 1e9 / n, median(f, k) * 1e9 / n }' "$work/times.txt"
done

[[ -z $threads ]] && exit 0
# -j N against N separate -j 1 processes at once, each on its Nth of the
# lines (4 times as many valid lines, so that each part is long enough).
for ((q = 0; q < 4; q++)); do cat "$work/valid.txt"; done >"$work/many.txt"
total=$((lines * 4))
now() { date +%s%N; }
echo "-j N against N -j 1 processes side by side on the lines split N ways ($total valid lines)"
printf '%-4s %-28s %-22s %s\n' N 'cpu -j N / N processes' 'wall -j N / -j 1' 'wall N processes / -j 1'
for n in $threads; do
  split -n "l/$n" -d "$work/many.txt" "$work/part_$n."
  for ((r = 0; r < rounds; r++)); do
    t0=$(now); one=$(cpu_seconds /dev/null "$batch" -j 1 "$work/many.txt"); t1=$(now)
    joined=$(cpu_seconds /dev/null "$batch" -j "$n" "$work/many.txt"); t2=$(now)
    for part in "$work/part_$n".*; do cpu_seconds /dev/null "$batch" -j 1 "$part" >"$part.cpu" & done
    wait; t3=$(now)
    apart=$(cat "$work/part_$n".*.cpu | awk '{ s += $1 } END { print s }')
    echo "$n $joined $apart $((t1 - t0)) $((t2 - t1)) $((t3 - t2))" >>"$work/threads.txt"
  done
  rm -f "$work/part_$n".*
  awk -v n="$n" '
    function spread(v, k,   i, j, t) { for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++)
        if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return sprintf("%.2f [%.2f-%.2f]", k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2, v[1], v[k]) }
    $1 == n { k++; cpu[k] = $2 / $3; wall[k] = $5 / $4; apart[k] = $6 / $4 }
    END { printf "%-4s %-28s %-22s %s\n", n, spread(cpu, k), spread(wall, k), spread(apart, k) }' "$work/threads.txt"
done
