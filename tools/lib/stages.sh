# Stages of a check script, each timed on its own, and the table of them all
# at the end. Sourced by tools/check, which says how a stage is written.
#
#   stage [--required] NAME COMMAND...   runs one stage (see tools/check)
#   summary                              prints the table; fails if a stage failed
#
# HERON_CHECK_LOGS (default build/check-logs): where each stage's standard
# output is kept.

logs=${HERON_CHECK_LOGS:-build/check-logs}
mkdir -p "$logs"
names=() results=() times=() notes=()
stopped=""
started=$SECONDS

duration() {  # seconds -> "12m05s"
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

# Ctrl-C ends the whole check (once the stage's own programs have ended), with
# the stage under way in the table as interrupted.
interrupted() {
  echo "tools/check: interrupted"
  if ((${#results[@]} < ${#names[@]})); then
    results+=(failed) times+=("$(duration $((SECONDS - stage_begin)))") notes+=(interrupted)
  fi
  summary || true
  exit 130
}
trap interrupted INT
stage_begin=$SECONDS

stage() {  # [--required] NAME COMMAND...
  local required=0
  if [[ $1 == --required ]]; then
    required=1
    shift
  fi
  local name=$1
  shift
  names+=("$name")
  if [[ -n $stopped ]]; then
    results+=(skipped) times+=(-) notes+=("$stopped failed")
    return 0
  fi
  local log=$logs/${name//[^A-Za-z0-9_.-]/_}.log note_file status begin=$SECONDS
  stage_begin=$begin
  note_file=$(mktemp)
  echo "== stage $name"
  set +e
  HERON_STAGE_NOTE=$note_file "$@" | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  local note skipped_tests
  # Each line of the note (a stage may say more than one thing), in one cell.
  note=$(awk 'NF { printf "%s%s", sep, $0; sep = "; " }' "$note_file")
  rm -f "$note_file"
  # CTest lists each test that did not run as "  12 - Name (Skipped)".
  skipped_tests=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log" || true)
  if ((skipped_tests)); then
    note="${note:+$note; }$skipped_tests tests skipped, each saying why in $log"
  fi
  times+=("$(duration $((SECONDS - begin)))")
  case $status in
    0) results+=(passed) ;;
    77) results+=(skipped) ;;
    *) results+=(failed)
       note="status $status${note:+; $note}"
       if ((required)); then stopped=$name; fi ;;
  esac
  notes+=("$note")
  echo "== stage $name: ${results[-1]} in ${times[-1]}"
}

row() {  # stage, result, time, note
  printf '%-24s %-8s %8s  %s\n' "$@" | sed 's/ *$//'
}

summary() {
  local i failed=0
  echo
  echo "== tools/check summary"
  row stage result time note
  for i in "${!results[@]}"; do
    row "${names[i]}" "${results[i]}" "${times[i]}" "${notes[i]}"
    if [[ ${results[i]} == failed ]]; then failed=$((failed + 1)); fi
  done
  if ((failed)); then
    row total failed "$(duration $((SECONDS - started)))" "$failed failed"
  else
    row total passed "$(duration $((SECONDS - started)))" ""
  fi
  return $((failed > 0))
}
