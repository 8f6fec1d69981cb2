# The release's output folder, sourced by tools/release: the release never
# removes what it did not make, and OUTDIR never holds half a release.
#
#   outdir_check OUT          fails, saying why, unless OUT is new, empty or
#                             holds exactly an earlier release: SHA256SUMS and
#                             the files it lists, each as listed
#   outdir_fresh OUT          makes and prints a new empty folder beside OUT
#   outdir_replace NEW OUT    OUT's earlier release out, NEW's files in, NEW gone

outdir_check() {  # out
  local out=$1 entry name listed
  [[ -e $out || -L $out ]] || return 0
  if [[ ! -d $out || -L $out ]]; then
    echo "release: $out is not a folder" >&2
    return 1
  fi
  [[ -n $(find "$out" -mindepth 1 -maxdepth 1 -print -quit) ]] || return 0
  # Each line of the release's SHA256SUMS: 64 hex digits, two spaces, a plain file name.
  listed=
  if [[ -f $out/SHA256SUMS && ! -L $out/SHA256SUMS ]]; then
    listed=$(sed -nE 's/^[0-9a-f]{64}  ([A-Za-z0-9_.+-]+)$/\1/p' "$out/SHA256SUMS")
    if [[ $(wc -l <"$out/SHA256SUMS") -ne $(grep -c . <<<"$listed") ]]; then
      echo "release: $out holds a SHA256SUMS which the release did not make; give a new or empty folder" >&2
      return 1
    fi
  fi
  while IFS= read -r -d '' entry; do
    name=${entry##*/}
    [[ $name == SHA256SUMS && -n $listed ]] && continue
    if [[ -L $entry || ! -f $entry ]] || ! grep -qxF -- "$name" <<<"$listed"; then
      echo "release: $out holds '$name', which the release did not make; give a new or empty folder" >&2
      return 1
    fi
  done < <(find "$out" -mindepth 1 -maxdepth 1 -print0)
  if ! (cd "$out" && sha256sum --quiet --strict -c SHA256SUMS >/dev/null 2>&1); then
    echo "release: $out holds an earlier release whose files were changed or removed; give a new or empty folder" >&2
    return 1
  fi
}

outdir_fresh() {  # out
  local parent
  parent=$(dirname -- "$1")
  mkdir -p -- "$parent" && mktemp -d -- "$parent/.${1##*/}.new.XXXXXX"
}

outdir_replace() {  # new, out
  local new=$1 out=$2 name
  outdir_check "$out" || return 1
  mkdir -p -- "$out"
  if [[ -f $out/SHA256SUMS ]]; then
    # SHA256SUMS first: should this stop half way, the folder is refused, not taken for a release.
    mapfile -t old < <(sed -E 's/^[0-9a-f]{64}  //' "$out/SHA256SUMS")
    rm -f -- "$out/SHA256SUMS"
    for name in "${old[@]}"; do rm -f -- "${out:?}/$name"; done
  fi
  for name in $(cd "$new" && ls -A | grep -vx SHA256SUMS); do mv -- "$new/$name" "$out/$name"; done
  mv -- "$new/SHA256SUMS" "$out/SHA256SUMS"
  rmdir -- "$new"
}
