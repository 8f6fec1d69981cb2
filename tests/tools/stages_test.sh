#!/usr/bin/env bash
# tools/check's stages (tools/lib/stages.sh) on made-up commands: the table
# says passed, failed or skipped with the reason and each stage's own time; a
# failure lets the later stages run, a required one stops them; the status
# says whether any failed.
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/stages.sh" <<SCRIPT
set -euo pipefail
export HERON_CHECK_LOGS="$work/logs"
source "$source_dir/tools/lib/stages.sh"
passes() { echo "fine"; }
slow() { sleep 2; }
fails() { echo "out"; return 3; }
skips() { echo "no frobnicator here" >"\$HERON_STAGE_NOTE"; return 77; }
notes() { echo "built only" >"\$HERON_STAGE_NOTE"; }
two_notes() { printf 'ran natively\n\nshown, not counted: X; Y\n' >"\$HERON_STAGE_NOTE"; }
interrupts() { kill -INT 0; sleep 5; }
ctest_skips() {
  printf 'The following tests did not run:\n\t 12 - A.b (Skipped)\n\t 13 - C.d (Skipped)\n'
}
SCRIPT

# A stage's time as the table shows it; no upper bound, which a loaded
# machine could pass. The stage that sleeps 2 s takes at least that.
time='[0-9]+m[0-5][0-9]s'
at_least_2s='(0m0[2-9]|0m[1-5][0-9]|[1-9][0-9]*m[0-5][0-9])s'

failures=0
expect() {  # description, pattern, text
  if ! grep -qE -- "$2" <<<"$3"; then
    echo "FAILED: $1: no line matching '$2' in:"
    echo "$3"
    failures=$((failures + 1))
  fi
}

# Every kind of stage; a failure does not stop the later ones.
out=$(cd "$work" && bash -c "source stages.sh
  stage one passes
  stage 'two words' slow
  stage three fails
  stage four skips
  stage five notes
  stage six ctest_skips
  stage seven two_notes
  summary")
status=$?
expect "status" . "$( ((status == 1)) && echo failed-as-it-should)"
expect "a pass and its time" "^one +passed +$time\$" "$out"
expect "a stage's own time" "^two words +passed +$at_least_2s\$" "$out"
expect "a failure with its status" "^three +failed +$time +status 3\$" "$out"
expect "a skip with its reason" "^four +skipped +$time +no frobnicator here\$" "$out"
expect "a note on a pass" "^five +passed +$time +built only\$" "$out"
expect "skipped tests counted" '^six +passed .* 2 tests skipped, each saying why in .*six\.log$' "$out"
expect "each line of a note" "^seven +passed +$time +ran natively; shown, not counted: X; Y\$" "$out"
expect "the total" "^total +failed +$at_least_2s +1 failed\$" "$out"
expect "each stage's end" "^== stage two words: passed in $at_least_2s\$" "$out"
expect "the log" '^out$' "$(cat "$work/logs/three.log")"

# A required stage's failure skips the rest, naming it.
out=$(cd "$work" && bash -c "source stages.sh
  stage --required first fails
  stage second passes
  summary")
status=$?
expect "status after a required failure" . "$( ((status == 1)) && echo failed-as-it-should)"
expect "the rest skipped" '^second +skipped +- +first failed$' "$out"
if grep -q '^fine$' <<<"$out"; then
  echo "FAILED: a stage ran after a required stage failed"
  failures=$((failures + 1))
fi

# Ctrl-C (here sent by the stage itself to its process group, which setsid
# makes its own) ends the check with the stage under way as interrupted. A
# check that dies of the signal instead takes this script with it, as bash
# does when a command it waits for dies of SIGINT; then this says so.
trap 'echo "FAILED: the check died of Ctrl-C instead of printing its table"; exit 1' INT
out=$(cd "$work" && setsid bash -c "source stages.sh
  stage one passes
  stage two interrupts
  stage three passes
  summary")
status=$?
expect "status after Ctrl-C" . "$( ((status == 130)) && echo interrupted-as-it-should)"
expect "the stage under way" "^two +failed +$time +interrupted\$" "$out"
if grep -q '^== stage three' <<<"$out"; then
  echo "FAILED: a stage ran after Ctrl-C"
  failures=$((failures + 1))
fi

# All passed: status 0.
out=$(cd "$work" && bash -c "source stages.sh
  stage one passes
  stage two notes
  summary")
status=$?
expect "status when all pass" . "$( ((status == 0)) && echo passed-as-it-should)"
expect "the total when all pass" "^total +passed +$time\$" "$out"

((failures == 0)) && echo "stages: all cases passed"
exit $((failures > 0))
