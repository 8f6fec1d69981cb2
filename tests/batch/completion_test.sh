#!/usr/bin/env bash
# Loads heron-batch's completion in its own shell, as that shell loads it for
# a person, asks it to complete "heron-batch --", and checks that it offers
# exactly the long options of --help (both made from the one option table).
# Exits 77 (skipped) only where the shell is not installed.
#
#   completion_test.sh bash|zsh|fish COMPLETION_FILE HERON_BATCH
set -euo pipefail
shell=$1 completion=$2 heron_batch=$3
command -v "$shell" >/dev/null || { echo "no $shell on this machine: skipped"; exit 77; }
export HERON_COMPLETION=$completion

case $shell in
  bash)
    # The function that `complete -p` names, called as bash calls it.
    offered=$(bash --norc --noprofile -c '
      source "$HERON_COMPLETION"
      [[ $(complete -p heron-batch) =~ -F\ ([^ ]+) ]] || { echo "no -F function for heron-batch" >&2; exit 1; }
      COMP_WORDS=(heron-batch --) COMP_CWORD=1 COMP_LINE="heron-batch --" COMP_POINT=14
      "${BASH_REMATCH[1]}" heron-batch -- heron-batch
      printf "%s\n" "${COMPREPLY[@]}"') ;;
  zsh)
    # compinit from the completion's folder, then a real line editor in a
    # pseudo-terminal (zpty) completes the typed words; compadd is wrapped to
    # write down what it is given, and the key's widget says when it is done,
    # which the driver waits for (no timing).
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export HERON_COMPLETION_DIR=$(dirname "$completion") HERON_OFFERED=$work/offered
    cat >"$work/editor.zsh" <<'ZSH'
fpath=($HERON_COMPLETION_DIR $fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-prompt ''
LISTMAX=100000
compadd() {
  local -a offered
  builtin compadd -O offered "$@"
  (( $#offered )) && print -rl -- $offered >>$HERON_OFFERED
  builtin compadd "$@"
}
offer() {
  zle complete-word
  print -n "OFFERED-""DONE"
}
zle -N offer
bindkey '^I' offer
ZSH
    [[ $(basename "$completion") == _heron-batch ]] || { echo "zsh loads _heron-batch, not $completion" >&2; exit 1; }
    HERON_EDITOR=$work/editor.zsh zsh -f -c '
      zmodload zsh/zpty
      zpty editor zsh -f -i
      zpty -w editor "source ${(q)HERON_EDITOR}"
      zpty -w -n editor $'"'"'heron-batch --\t'"'"'
      zpty -r -m editor shown "*OFFERED-DONE*"
      zpty -d editor' >/dev/null
    offered=$(cat "$work/offered" 2>/dev/null || true) ;;
  fish)
    offered=$(fish --no-config -c 'source $HERON_COMPLETION; complete -C "heron-batch --"' | cut -f1) ;;
  *)
    echo "completion_test.sh: no such shell here: $shell (bash, zsh, fish)" >&2
    exit 2 ;;
esac

# --help's names column: "  -j, --jobs N    threads ..." gives --jobs.
expected=$("$heron_batch" --help | sed -n '/^Options:$/,/^$/p' | sed -nE 's/^  (-[^ ].*[^ ]|-[^ ]+)  .*/\1/p' |
           grep -o -- '--[a-z][a-z-]*' | sort -u)
offered=$(grep -- '^--' <<<"$offered" | sort -u || true)
if [[ -z $expected || $offered != "$expected" ]]; then
  echo "$shell offers for 'heron-batch --':" $offered >&2
  echo "--help lists:" $expected >&2
  exit 1
fi
echo "$shell offers every option:" $offered
