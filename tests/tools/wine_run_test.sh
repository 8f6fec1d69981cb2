#!/usr/bin/env bash
# cmake/toolchains/wine-run.sh on made-up loaders: a launch is made again
# only when the loader ended with a failure, no output, and Wine's own words
# on standard error (or status 1 and nothing at all), at most three launches in all, each said on standard
# error and in $HERON_WINE_RELAUNCHES; every other result is the program's,
# bytes and status, at once.
set -uo pipefail
run=$1/cmake/toolchains/wine-run.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A loader that plays one line of its script per launch (counted in a file):
# "wine" = Wine's failure to start the program, "out" = the program prints
# "a\r\nb\r\n" and ends with 0, "fail" = it prints nothing, says something
# of its own on standard error and ends with 3, "outfail" = it prints and
# ends with 1 after Wine's words, "silent" = nothing at all and 1 (Wine's
# silent failure), "silent3" = nothing and 3, "complains1" = words of the
# program's own and 1.
cat >"$work/loader" <<'SCRIPT'
#!/usr/bin/env bash
n=$(($(cat "$LOADER_COUNT" 2>/dev/null || echo 0) + 1))
echo "$n" >"$LOADER_COUNT"
case $(sed -n "${n}p" "$LOADER_SCRIPT") in
  wine) echo "wine client error:0: version mismatch" >&2; exit 1 ;;
  out) printf 'a\r\nb\r\n'; exit 0 ;;
  fail) echo "the program's own complaint" >&2; exit 3 ;;
  outfail) printf 'x'; echo "wine: something" >&2; exit 1 ;;
  silent) exit 1 ;;
  silent3) exit 3 ;;
  complains1) echo "the program's own complaint" >&2; exit 1 ;;
esac
SCRIPT
chmod +x "$work/loader"

failures=0
check() {  # description, [--text], loader's script (one word a launch) -> expected: status, output, launches, relaunch lines
  local what=$1 text=() ; shift
  if [[ $1 == --text ]]; then text=(--text); shift; fi
  local script=$1 want_status=$2 want_out=$3 want_launches=$4 want_said=$5
  printf '%s\n' $script >"$work/script"
  rm -f "$work/count"
  : >"$work/said"
  local out status launches said
  out=$(LOADER_SCRIPT=$work/script LOADER_COUNT=$work/count HERON_WINE_RELAUNCHES=$work/said \
    "$run" "${text[@]}" "$work/loader" "$work/prefix" prog.exe 2>"$work/err" | od -An -c | tr -s ' ')
  status=${PIPESTATUS[0]}
  launches=$(cat "$work/count")
  said=$(wc -l <"$work/said")
  if [[ $status != "$want_status" || $out != "$want_out" || $launches != "$want_launches" ||
        $said != "$want_said" ]]; then
    echo "FAILED: $what: status $status (want $want_status), output '$out' (want '$want_out')," \
      "launches $launches (want $want_launches), relaunches said $said (want $want_said)"
    sed 's/^/  stderr: /' "$work/err"
    failures=$((failures + 1))
  fi
}

crlf=' a \r \n b \r \n'
check "a launch that works, bytes as they are" "out" 0 "$crlf" 1 0
check "a launch that works, CRs taken out" --text "out" 0 ' a \n b \n' 1 0
check "Wine's failure, then a launch that works" "wine out" 0 "$crlf" 2 1
check "Wine's failure twice, then a launch that works" "wine wine out" 0 "$crlf" 3 2
check "Wine's failure every time: three launches, its status" "wine wine wine wine" 1 "" 3 2
check "the program's own failure stands" "fail out" 3 "" 1 0
check "output before Wine's words: the program ran, it stands" "outfail out" 1 ' x' 1 0
check "status 1 and nothing at all: Wine's silent failure" "silent out" 0 "$crlf" 2 1
check "another status with nothing at all stands" "silent3 out" 3 "" 1 0
check "status 1 with the program's own words stands" "complains1 out" 1 "" 1 0

# What was said: each launch made again, on standard error, and what the
# program said on the last one passed on.
check "said on standard error" "wine fail" 3 "" 2 1
grep -q "^wine-run.sh: Wine failed to start prog.exe (launch 1 of at most 3, status 1): wine client error:0: version mismatch; launching it again$" "$work/err" ||
  { echo "FAILED: the relaunch not said on standard error:"; cat "$work/err"; failures=$((failures + 1)); }
grep -q "^the program's own complaint$" "$work/err" ||
  { echo "FAILED: the program's standard error not passed on"; failures=$((failures + 1)); }

((failures == 0)) && echo "wine-run: all cases passed"
exit $((failures > 0))
