#!/usr/bin/env bash
# Note accuracy of the recognizer on generated pages of beamed groups:
#   scripts/omr-notes.sh [-b BUILD] [-o FOLDER] [-k KINDS] SEED...
# For every seed and kind (default "beams beams_grand"; the others of tools/omrpages/BeamPages.h,
# such as "restnotes" or "flags_grand", are drawn the same way), tools/omrpages draws the page in the four
# profiles (clean, office, poor, thin) at 300 dpi into FOLDER (default BUILD/omr-notes), omrread
# recognizes each page into a score file, and omreval prints one line per page, one per profile
# and one for the corpus. FOLDER/notes.png shows the first clean page: notes right in green, wrong
# in red, missed in blue. QV_OMR_JOBS pages are drawn and recognized at once (default 4).
set -euo pipefail
build=build
out=""
kinds="beams beams_grand"
while getopts b:o:k: opt; do
  case $opt in
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    k) kinds=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ]; then
  echo "usage: scripts/omr-notes.sh [-b BUILD] [-o FOLDER] [-k KINDS] SEED..." >&2
  exit 2
fi
out=${out:-$build/omr-notes}
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
profiles="clean office poor thin"
names=()
for seed in "$@"; do
  for kind in $kinds; do
    for profile in $profiles; do names+=("$kind-s$seed-$profile"); done
  done
done
# Each page drawn and recognized in its own processes; a page that fails is counted as found empty.
printf '%s\n' "${names[@]}" |
  xargs -P "${QV_OMR_JOBS:-4}" -I{} sh -c \
    '"$0/tools/omrpages/omrpages" "$1" "{}" 300 && rm -f "$1/{}.enf" && "$0/tools/omreval/omrread" "$1/{}_300.tif" "$1/{}.enf" || true' \
    "$build" "$out"
evaluate() {  # options, then page names
  local options=() args=() name
  while [[ $1 == --* ]]; do
    options+=("$1")
    [ "$1" = --total ] && { options+=("$2"); shift; }
    shift
  done
  for name; do args+=("$name" "$out/$name.enf" "$out/${name}_300.txt"); done
  "$build/tools/omreval/omreval" "${options[@]}" "${args[@]}"
}
status=0
for profile in $profiles; do
  pages=()
  for name in "${names[@]}"; do [[ $name == *-$profile ]] && pages+=("$name"); done
  evaluate --total "profile $profile" "${pages[@]}" || status=1
done
evaluate --quiet --total corpus "${names[@]}" || status=1
first=${names[0]}
"$build/tools/omreval/omreval" --picture "$out/notes.png" "$first" "$out/$first.enf" "$out/${first}_300.txt" \
  "$out/${first}_300.tif" >/dev/null || status=1
exit $status
