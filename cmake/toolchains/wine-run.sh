#!/usr/bin/env bash
# Runs a Windows program under Wine, for ctest, GoogleTest's test discovery
# and tools/run-target:
#
#   wine-run.sh [--text] LOADER PREFIX PROGRAM.exe [ARGUMENTS...]
#
# LOADER is Wine's loader for the program (/usr/lib/wine/wine64 for x64,
# /usr/lib/wine/wine for x86), PREFIX the Wine prefix. --text: the program's
# C runtime writes "\n" to standard output as CR LF, and test discovery reads
# test names line by line, so the CRs go; without it the bytes are the
# program's own. The exit status is the program's.
#
# Wine itself fails a launch now and then, before the program runs: the
# loader ends with no output, having said so on standard error in its own
# words ("wine: ...", "wine client error:..."), or with status 1 and nothing
# at all on either stream (its debug messages are off: seen in a full check,
# a launch of heron.exe, which always prints when it fails). Such a launch,
# and only such, is made again, said on standard error and, when HERON_WINE_RELAUNCHES names
# a file, in a line added to it (ctest shows no output of a test that
# passed); any other result is the program's and stands.
set -uo pipefail
text=0
if [[ ${1-} == --text ]]; then
  text=1
  shift
fi
if (($# < 3)); then
  echo "usage: wine-run.sh [--text] LOADER PREFIX PROGRAM.exe [ARGUMENTS...]" >&2
  exit 2
fi
loader=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
launches=3
for ((launch = 1; ; launch++)); do
  # Standard output goes on at once (a hung test still shows what it
  # printed); a copy tells whether the program printed anything. Standard
  # error is kept to read Wine's words, then passed on.
  if ((text)); then
    "$loader" "$@" 2>"$err" | tr -d '\r' | tee "$out"
  else
    "$loader" "$@" 2>"$err" | tee "$out"
  fi
  status=${PIPESTATUS[0]}
  words=$(grep -m1 -E '^(wine: |wine client error)' "$err")
  if ((status == 1)) && [[ ! -s $err ]]; then words="no output at all"; fi
  if ((status != 0 && launch < launches)) && [[ ! -s $out && -n $words ]]; then
    said="wine-run.sh: Wine failed to start $1 (launch $launch of at most $launches,"
    said+=" status $status): $words; launching it again"
    echo "$said" >&2
    [[ -z ${HERON_WINE_RELAUNCHES:-} ]] || echo "$said" >>"$HERON_WINE_RELAUNCHES"
    continue
  fi
  cat "$err" >&2
  exit "$status"
done
