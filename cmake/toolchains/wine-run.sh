#!/usr/bin/env bash
# Runs a Windows test program under Wine, for ctest and for GoogleTest's
# test discovery: wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
# The exit status is the program's.
set -euo pipefail
export WINEPREFIX="$1"
shift
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The program's C runtime writes "\n" to standard output as CR LF; test
# discovery reads test names line by line, so the CRs go.
/usr/lib/wine/wine64 "$@" | tr -d '\r'
