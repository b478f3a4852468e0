#!/usr/bin/env bash
# The recognizer measured on real engraving:
#   scripts/omr-corpus.sh [-b BUILD] [-o FOLDER] [-e ENGRAVERS] [-p PROFILES] [FILE.xml ...]
# Every file of the MusicXML suite and of tools/omrcorpus/extra (our own files for signs the suite
# lacks) that is ordinary notation (or the files given, a name without a folder taken from the
# suite; `omrcorpus check` says which are left out and why, in FOLDER/left-out.txt, with the files
# an engraver draws other than they say, named in tools/omrcorpus/misdrawn.txt and left out for that
# engraver) is engraved at 300 dpi by MuseScore 3
# ("musescore") and by LilyPond ("lilypond"), each page is scanned in the profiles (default "clean
# office poor thin"; "camera" photographs the page instead: grey, in perspective, lit unevenly) by
# tools/omrcorpus, recognized by omrread and compared with its truth by
# omreval, and one table is printed: per engraver and profile the pages of notes read and refused, notes and
# rests right, the measures scored by pitch only (they hold a tuplet) with their notes, and the CPU
# seconds of a page's recognition; then a text table: per engraver and profile the lyric syllables
# placed under their notes, and the words and characters of lyrics, titles and directions read
# right, ours and, beside them, tesseract's on the same page's text bands (above, between and below
# its staves), when tesseract is installed (a measuring reference only). The truth of a page comes
# from the MusicXML file; each engraver lays the file out as it would (with the file's own breaks)
# and tells which measures make each system and page: MuseScore in its measure positions (.mpos),
# LilyPond in lines its log receives from tools/omrcorpus/systems.ly. Engravings are kept in
# FOLDER/engraved (default BUILD/omr-corpus) and made again only when a file changes;
# FOLDER/ENGRAVER-PROFILE.txt holds the figures of each page. QV_OMR_JOBS pages are engraved,
# scanned and recognized at once (default 4); QV_MUSICXML_SUITE is the suite's folder (default:
# musicxml-suite in the outside test data of the build's configuration).
set -euo pipefail
shopt -s nullglob
root=$(cd "$(dirname "$0")/.." && pwd)
build=build
out=""
engravers="musescore lilypond"
profiles="clean office poor thin"
while getopts b:o:e:p: opt; do
  case $opt in
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    e) engravers=$OPTARG ;;
    p) profiles=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
build=$(cd "$build" && pwd)
out=${out:-$build/omr-corpus}
mkdir -p "$out"
out=$(cd "$out" && pwd)
tool=$build/tools/omrcorpus/omrcorpus
# The suite lies with the outside test data the build was configured with.
data=$(sed -n 's/^QV_SHARED_TESTDATA:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
suite=${QV_MUSICXML_SUITE:-${data:-$root/../shared/testdata}/musicxml-suite}
jobs=${QV_OMR_JOBS:-4}
export QT_QPA_PLATFORM=offscreen
# An engraver that is not installed is left out, with the reason.
available=""
for engraver in $engravers; do
  case $engraver in
    musescore) programs="musescore3" ;;
    lilypond) programs="musicxml2ly lilypond" ;;
    *) echo "omr-corpus: no engraver $engraver" >&2; exit 2 ;;
  esac
  missing=""
  for program in $programs; do command -v "$program" >/dev/null || missing+=" $program"; done
  if [ -z "$missing" ]; then available+=" $engraver"; else echo "omr-corpus: $engraver left out:$missing not installed"; fi
done
engravers=$available
if [ $# -gt 0 ]; then
  files=()
  for file; do [[ $file == */* ]] && files+=("$file") || files+=("$suite/$file"); done
elif [ -d "$suite" ]; then
  files=("$suite"/*.xml "$root"/tools/omrcorpus/extra/*.xml)
else
  echo "omr-corpus: skipped, no MusicXML suite at $suite"
  exit 0
fi
"$tool" check "${files[@]}" 2>/dev/null | sort >"$out/check.txt" || true
grep '^leave ' "$out/check.txt" >"$out/left-out.txt" || true
# A file an engraver draws other than it says is left out for that engraver alone.
misdrawn=$root/tools/omrcorpus/misdrawn.txt
for engraver in $engravers; do
  grep "^$engraver " "$misdrawn" | sed 's/^\([a-z]*\) \([^:]*\):/leave \2 (\1):/' >>"$out/left-out.txt" || true
done
# A file left out whose staves and measures are drawn as written is taken for its marks alone: its
# truth says `marks-only`, and its pages count in the marks figures only.
taken=()
for file in "${files[@]}"; do
  grep -qE "^(take $(basename "$file" .xml)|marks $(basename "$file" .xml):.*)\$" "$out/check.txt" && taken+=("$file")
done
echo "omr-corpus: ${#taken[@]} files of ${#files[@]} taken, $(grep -c '^marks ' "$out/check.txt") of them for their marks alone;" \
  "left out (see $out/left-out.txt): $(wc -l <"$out/left-out.txt")"

# Engraves FILE with ENGRAVER into DIR (page-N.png, layout.txt and the truth NAME_pN.txt), unless
# DIR/stamp names the file's present content; a failure leaves DIR/failed with the reason. An
# engraver's own input beside the file, NAME.ly for LilyPond or NAME.mscx for MuseScore, is engraved
# instead of the MusicXML file when there is one (ours, for signs the engraver does not read from
# MusicXML); the truth still comes from the MusicXML file.
engrave() {
  local engraver=$1 file=$2 dir=$3 name sum pages own input
  name=$(basename "$file" .xml)
  own=${file%.xml}.$([ "$engraver" = lilypond ] && echo ly || echo mscx)
  input=$file
  [ -f "$own" ] && input=$own
  sum=$(cat "$file" $([ -f "$own" ] && echo "$own") | cksum)
  # An engraving of the present file only gets its truth again (the truth's lines may have grown).
  if [ -f "$dir/stamp" ] && [ "$(cat "$dir/stamp")" = "$sum" ]; then
    "$tool" truth "$file" "$dir/layout.txt" "$dir/$name" "$drawn" "$engraver" >/dev/null 2>>"$dir/engrave.log" || true
    return 0
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$engraver" = musescore ]; then
    printf '[{"in": "%s", "out": ["%s", "%s"]}]\n' "$input" "$dir/page.png" "$dir/page.mpos" >"$dir/job.json"
    if ! musescore3 -r 300 -j "$dir/job.json" >"$dir/engrave.log" 2>&1 ||
       ! "$tool" mpos "$dir/page.mpos" "$dir/layout.txt" 2>>"$dir/engrave.log"; then
      echo "MuseScore failed" >"$dir/failed"
      return 0
    fi
  else
    if [ -f "$own" ]; then
      cp "$own" "$dir/score.ly" && : >"$dir/engrave.log"
    elif ! musicxml2ly -o "$dir/score.ly" "$file" >"$dir/engrave.log" 2>&1; then
      echo "musicxml2ly failed" >"$dir/failed"
      return 0
    fi
    if ! (cd "$dir" && lilypond --png -dresolution=300 -dinclude-settings="$systems" -o page score.ly >>engrave.log 2>&1) ||
       ! "$tool" systems "$file" "$dir/engrave.log" "$dir/layout.txt" 2>>"$dir/engrave.log"; then
      echo "LilyPond failed" >"$dir/failed"
      return 0
    fi
    if [ -f "$dir/page.png" ]; then
      mv "$dir/page.png" "$dir/page-1.png"
    else
      for png in "$dir"/page-page*.png; do mv "$png" "$dir/page-${png##*-page}"; done
    fi
  fi
  pages=$(ls "$dir"/page-*.png 2>/dev/null | wc -l)
  if [ "$pages" -ne "$(grep -c '^page' "$dir/layout.txt")" ]; then
    echo "$pages pages engraved, the layout has $(grep -c '^page' "$dir/layout.txt")" >"$dir/failed"
    return 0
  fi
  if ! "$tool" truth "$file" "$dir/layout.txt" "$dir/$name" "$drawn" "$engraver" >/dev/null 2>>"$dir/engrave.log"; then
    echo "$(tail -1 "$dir/engrave.log")" >"$dir/failed"
    return 0
  fi
  echo "$sum" >"$dir/stamp"
}

# Scans one page in a profile and recognizes it, timing the recognition (user and system seconds).
recognize() {
  local png=$1 profile=$2 page=$3 seed
  seed=$(printf '%s' "$page" | cksum | cut -d' ' -f1)
  rm -f "$page.enf" "$page.refused"
  if [ ! -f "$page.tif" ] || [ "$png" -nt "$page.tif" ]; then
    "$tool" scan "$png" "$page.tif" "$profile" "$seed" 2>/dev/null
  fi
  local TIMEFORMAT='%U %S'
  { time "$build/tools/omreval/omrread" --text "$page.tif" "$page.enf" >"$page.log" 2>&1; } 2>"$page.time" ||
    touch "$page.refused"
  # The reference reader: each text band of a page with text read as a block of lines.
  rm -f "$page.ref" "$page"-band-*.png
  local truth
  truth=$(dirname "$png")/$(basename "$page").txt
  grep -qE '^(lyric|title|direction) ' "$truth" 2>/dev/null || return 0
  if [ -n "$reference" ] && "$tool" bands "$page.tif" "$page-band" >/dev/null 2>&1; then
    for band in "$page"-band-*.png; do
      OMP_THREAD_LIMIT=1 tesseract "$band" - -l eng+deu --psm 6 2>/dev/null >>"$page.ref" || true
    done
    touch "$page.ref"
    rm -f "$page"-band-*.png
  fi
}
export -f engrave recognize
systems=$root/tools/omrcorpus/systems.ly
# The pages an engraver draws otherwise than its file says, whose truth follows the drawing.
drawn=$root/tools/omrcorpus/drawn-otherwise.txt
# tesseract with English and German data reads the same bands for comparison, when installed.
reference=""
if command -v tesseract >/dev/null && tesseract --list-langs 2>/dev/null | grep -qx deu &&
   tesseract --list-langs 2>/dev/null | grep -qx eng; then
  reference=tesseract
else
  echo "omr-corpus: no text reference: tesseract-ocr with its eng and deu data is not installed"
fi
export tool build systems drawn reference

# Whether ENGRAVER draws the file NAME other than it says.
misdrawn() { grep -q "^$1 $2:" "$misdrawn"; }

for engraver in $engravers; do
  for file in "${taken[@]}"; do
    misdrawn "$engraver" "$(basename "$file" .xml)" && continue
    printf '%s\0%s\0%s\0' "$engraver" "$file" "$out/engraved/$engraver/$(basename "$file" .xml)"
  done
done | xargs -0 -r -n 3 -P "$jobs" bash -c 'engrave "$@"' engrave

# The pages: engraver, profile, file name and page number.
pages=()
for engraver in $engravers; do
  for file in "${taken[@]}"; do
    name=$(basename "$file" .xml)
    dir=$out/engraved/$engraver/$name
    [ -f "$dir/failed" ] && continue
    misdrawn "$engraver" "$name" && continue
    for png in "$dir"/page-*.png; do
      n=${png##*/page-}
      n=${n%.png}
      for profile in $profiles; do pages+=("$engraver" "$profile" "$name" "$n"); done
    done
  done
done
for profile in $profiles; do
  for engraver in $engravers; do mkdir -p "$out/pages/$engraver/$profile"; done
done
for ((i = 0; i < ${#pages[@]}; i += 4)); do
  engraver=${pages[i]} profile=${pages[i + 1]} name=${pages[i + 2]} n=${pages[i + 3]}
  printf '%s\0%s\0%s\0' "$out/engraved/$engraver/$name/page-$n.png" "$profile" \
    "$out/pages/$engraver/$profile/${name}_p$n"
done | xargs -0 -r -n 3 -P "$jobs" bash -c 'recognize "$@"' recognize

printf '%-10s %-7s %5s %5s %7s %6s %6s %6s %6s %9s %7s %10s\n' engraver profile pages read refused notes right rests \
  right pitch-only notes s/page
status=0
for engraver in $engravers; do
  failed=$(find "$out/engraved/$engraver" -name failed 2>/dev/null | wc -l)
  for profile in $profiles; do
    args=()
    count=0 refused=0 seconds=0
    for ((i = 0; i < ${#pages[@]}; i += 4)); do
      [ "${pages[i]}" = "$engraver" ] && [ "${pages[i + 1]}" = "$profile" ] || continue
      name=${pages[i + 2]} n=${pages[i + 3]}
      page=$out/pages/$engraver/$profile/${name}_p$n
      args+=("${name}_p$n" "$page.enf" "$out/engraved/$engraver/$name/${name}_p$n.txt")
      grep -qx marks-only "$out/engraved/$engraver/$name/${name}_p$n.txt" && continue
      count=$((count + 1))
      [ -f "$page.refused" ] && refused=$((refused + 1))
      seconds=$(awk -v s="$seconds" 'NF == 2 && $1 ~ /^[0-9.]+$/ { s += $1 + $2 } END { print s }' "$page.time" 2>/dev/null || echo "$seconds")
    done
    [ ${#args[@]} -gt 0 ] || continue
    "$build/tools/omreval/omreval" --total total "${args[@]}" >"$out/$engraver-$profile.txt" 2>/dev/null || status=1
    grep '^total ' "$out/$engraver-$profile.txt" | awk -v e="$engraver" -v p="$profile" -v n="$count" -v r="$refused" \
      -v s="$seconds" '{
        for (i = 1; i <= NF; ++i) {
          if ($i == "notes" && notes == "") { notes = $(i + 1) }
          if ($i == "right" && noteRight == "") { noteRight = $(i + 1) }
          if ($i == "rests") { rests = $(i + 1); restRight = $(i + 5) }
          if ($i == "pitch-only") { measures = $(i + 2); pitchNotes = $(i + 4) }
        }
        printf "%-10s %-7s %5d %5d %7d %6d %6s %6d %6s %9d %7d %10.2f\n", e, p, n, n - r, r, notes, noteRight, rests,
               restRight, measures, pitchNotes, (n > 0 ? s / n : 0)
      }'
  done
  [ "$failed" -gt 0 ] && echo "$engraver: $failed files not engraved (see $out/engraved/$engraver/*/failed)"
done

# The text table: the pages whose truth holds text.
echo
printf '%-10s %-7s %-9s %5s %6s %6s %6s %5s %6s %6s %5s %6s %6s %5s\n' engraver profile reader syll placed \
  words chars title words chars dir words chars extra
for engraver in $engravers; do
  for profile in $profiles; do
    args=()
    for ((i = 0; i < ${#pages[@]}; i += 4)); do
      [ "${pages[i]}" = "$engraver" ] && [ "${pages[i + 1]}" = "$profile" ] || continue
      name=${pages[i + 2]} n=${pages[i + 3]}
      truth=$out/engraved/$engraver/$name/${name}_p$n.txt
      grep -qE '^(lyric|title|direction) ' "$truth" && ! grep -qx marks-only "$truth" || continue
      page=$out/pages/$engraver/$profile/${name}_p$n
      ref=-
      [ -f "$page.ref" ] && ref=$page.ref
      args+=("${name}_p$n" "$page.enf" "$truth" "$ref")
    done
    [ ${#args[@]} -gt 0 ] || continue
    "$build/tools/omreval/omreval" --text --total total "${args[@]}" >"$out/$engraver-$profile-text.txt" 2>/dev/null || status=1
    grep '^total ' "$out/$engraver-$profile-text.txt" | awk -v e="$engraver" -v p="$profile" '{
        reader = $2; syll = $4; placed = "-"; k = 5
        if ($5 == "placed") { placed = $6; k = 7 }
        # words x chars x titles N words x chars x directions N words x chars x read N extra N
        printf "%-10s %-7s %-9s %5d %6s %6s %6s %5d %6s %6s %5d %6s %6s %5d\n", e, p, \
          (reader == "ours" ? "ours" : "tesseract"), syll, placed, $(k + 1), $(k + 3), $(k + 5), $(k + 7), $(k + 9), \
          $(k + 11), $(k + 13), $(k + 15), $(k + 19)
      }'
  done
done
exit $status
