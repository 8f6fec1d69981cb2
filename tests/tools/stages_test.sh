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
interrupts() { kill -INT 0; sleep 5; }
ctest_skips() {
  printf 'The following tests did not run:\n\t 12 - A.b (Skipped)\n\t 13 - C.d (Skipped)\n'
}
SCRIPT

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
  summary")
status=$?
expect "status" . "$( ((status == 1)) && echo failed-as-it-should)"
expect "a pass and its time" '^one +passed +0m0[01]s$' "$out"
expect "a stage's own time" '^two words +passed +0m0[23]s' "$out"
expect "a failure with its status" '^three +failed +0m0[01]s +status 3$' "$out"
expect "a skip with its reason" '^four +skipped +0m0[01]s +no frobnicator here$' "$out"
expect "a note on a pass" '^five +passed +0m0[01]s +built only$' "$out"
expect "skipped tests counted" '^six +passed .* 2 tests skipped, each saying why in .*six\.log$' "$out"
expect "the total" '^total +failed +0m0[2-4]s +1 failed$' "$out"
expect "each stage's end" '^== stage two words: passed in 0m0[23]s$' "$out"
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
expect "the stage under way" '^two +failed +0m0[01]s +interrupted$' "$out"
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
expect "the total when all pass" '^total +passed +0m0[01]s$' "$out"

((failures == 0)) && echo "stages: all cases passed"
exit $((failures > 0))
