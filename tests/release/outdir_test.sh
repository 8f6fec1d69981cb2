#!/usr/bin/env bash
# The release's output folder (tools/release-outdir.sh, tools/release): it
# takes a new or empty folder or an earlier release, refuses anything else
# without removing a file, resolves a relative OUTDIR from where it was run,
# and leaves OUTDIR as it was when the build fails. Run by tools/check-release;
# takes a few seconds (the failing build stops at its first configure).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tools/release-outdir.sh"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/heron-outdir-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
check() {  # description, expected status, command...
  local what=$1 want=$2 status=0
  shift 2
  "$@" >"$scratch/said" 2>&1 || status=$?
  if ((status != want)); then
    echo "FAILED: $what: status $status, not $want: $(cat "$scratch/said")"
    failures=$((failures + 1))
  fi
}
release() {  # folder, files...: an earlier release of the files
  local dir=$1 name
  shift
  mkdir -p "$dir"
  for name; do echo "$name" >"$dir/$name"; done
  (cd "$dir" && sha256sum -- "$@" >SHA256SUMS)
}
kept() {  # description, file, its bytes
  [[ -f $2 && $(cat "$2") == "$3" ]] || { echo "FAILED: $1: $2 was not kept"; failures=$((failures + 1)); }
}

# Which folders are taken, which refused.
mkdir -p "$scratch/empty" "$scratch/notes" "$scratch/extra" "$scratch/changed" "$scratch/escape" "$scratch/linked"
echo mine >"$scratch/notes/heron-notes.zip"
echo mine >"$scratch/notes-sums"
release "$scratch/earlier" heron_0.1.0_amd64.deb heron-0.1.0-linux-x86_64.tar.gz
release "$scratch/extra" heron_0.1.0_amd64.deb && echo mine >"$scratch/extra/heron-notes.zip"
release "$scratch/changed" heron_0.1.0_amd64.deb && echo edited >"$scratch/changed/heron_0.1.0_amd64.deb"
release "$scratch/escape" heron_0.1.0_amd64.deb && echo "$(sha256sum <"$scratch/notes-sums" | cut -c1-64)  ../notes-sums" >>"$scratch/escape/SHA256SUMS"
release "$scratch/linked" heron_0.1.0_amd64.deb && ln -s ../notes-sums "$scratch/linked/heron-0.1.0-web.zip"
echo "$(sha256sum <"$scratch/linked/heron-0.1.0-web.zip" | cut -c1-64)  heron-0.1.0-web.zip" >>"$scratch/linked/SHA256SUMS"
mkdir -p "$scratch/sums-only" && echo mine >"$scratch/sums-only/SHA256SUMS"
mkdir -p "$scratch/listed-missing" && release "$scratch/listed-missing" a.deb && rm "$scratch/listed-missing/a.deb"
for case in "new:0" "empty:0" "earlier:0" "notes:1" "extra:1" "changed:1" "escape:1" "linked:1" \
            "sums-only:1" "listed-missing:1" "notes-sums:1"; do
  check "outdir_check ${case%:*}" "${case#*:}" outdir_check "$scratch/${case%:*}"
done
kept "refused" "$scratch/notes/heron-notes.zip" mine
kept "refused" "$scratch/extra/heron-notes.zip" mine

# An earlier release is replaced by the new set, file by file.
new=$(outdir_fresh "$scratch/earlier")
[[ $(dirname "$new") == "$scratch" && -d $new ]] || { echo "FAILED: outdir_fresh made $new"; failures=$((failures + 1)); }
release "$new" heron_0.2.0_amd64.deb
check "outdir_replace" 0 outdir_replace "$new" "$scratch/earlier"
[[ $(ls -A "$scratch/earlier" | tr '\n' ' ') == "SHA256SUMS heron_0.2.0_amd64.deb " && ! -e $new ]] ||
  { echo "FAILED: outdir_replace left $(ls -A "$scratch/earlier" | tr '\n' ' ')"; failures=$((failures + 1)); }
# Something that came into OUTDIR while the release was built stops the move.
new=$(outdir_fresh "$scratch/earlier")
release "$new" heron_0.3.0_amd64.deb
echo mine >"$scratch/earlier/late.txt"
check "outdir_replace after a file came in" 1 outdir_replace "$new" "$scratch/earlier"
kept "a late file" "$scratch/earlier/late.txt" mine
kept "the earlier release" "$scratch/earlier/heron_0.2.0_amd64.deb" heron_0.2.0_amd64.deb

# tools/release itself: a relative OUTDIR is taken from where it runs; a
# folder holding anything else is refused before any build; a failed build
# leaves OUTDIR as it was and nothing beside it.
mkdir -p "$scratch/caller"
(cd "$scratch/caller" && echo mine >heron-notes.zip && mkdir out && mv heron-notes.zip out/)
check "tools/release into a folder of the user's" 2 \
  env -C "$scratch/caller" "$root/tools/release" out
kept "tools/release refusing" "$scratch/caller/out/heron-notes.zip" mine
[[ ! -e $root/out ]] || { echo "FAILED: tools/release looked at $root/out, not the caller's"; failures=$((failures + 1)); }
release "$scratch/caller/dist" heron_0.1.0_amd64.deb
check "tools/release whose build fails" 1 env -C "$scratch/caller" HERON_RELEASE_TARGETS=x86_64-linux \
  HERON_RELEASE_BUILD_ROOT=/dev/null/build "$root/tools/release" dist
kept "a failed build" "$scratch/caller/dist/heron_0.1.0_amd64.deb" heron_0.1.0_amd64.deb
[[ -z $(find "$scratch/caller" -maxdepth 1 -name '.dist.new.*') ]] ||
  { echo "FAILED: a failed build left its folder beside OUTDIR"; failures=$((failures + 1)); }
check "tools/release with an unknown target" 2 env HERON_RELEASE_TARGETS=nothing "$root/tools/release" "$scratch/new"
check "tools/release with two folders" 2 "$root/tools/release" "$scratch/a" "$scratch/b"

if ((failures)); then
  echo "outdir_test: $failures failed"
  exit 1
fi
echo "outdir_test: passed"
