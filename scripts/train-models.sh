#!/usr/bin/env bash
# Trains the glyph models with tools/trainglyphs into resources/models/, or with --check trains
# them into a temporary folder and fails when they differ from the committed ones. A training takes
# about a quarter of an hour (the text tree most of it), so ./test.sh does not run this check; run
# it after changing the tool, the glyph measurement or the page generator's dirt.
#   scripts/train-models.sh [--check] [--train=PART] [BUILD]
#     BUILD: a configured build folder, default build; PART: symbols, italic or tree (one part only)
# The tool is built in BUILD when it is missing; it needs liblinear-dev, the music font and the
# text faces of fonts-liberation2, fonts-freefont-ttf and fonts-urw-base35.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
train=()
while [ $# -gt 0 ]; do
  case "$1" in
    --check) check=1; shift ;;
    --train=*) train=("$1"); shift ;;
    *) break ;;
  esac
done
build=${1:-build}
tool="$build/tools/trainglyphs/trainglyphs"
[ -x "$tool" ] || cmake --build "$build" --target trainglyphs
font="$build/fonts/Notane11.otf"
faces=/usr/share/fonts/truetype/liberation2:/usr/share/fonts/truetype/freefont:/usr/share/fonts/opentype/urw-base35
export QT_QPA_PLATFORM=offscreen
if [ $check -eq 0 ]; then
  mkdir -p resources/models
  "$tool" "${train[@]}" "$font" "$faces" resources/models
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tool" "${train[@]}" "$font" "$faces" "$out"
status=0
for model in "$out"/*.model; do
  model=resources/models/$(basename "$model")
  if ! cmp -s "$model" "$out/$(basename "$model")"; then
    echo "train-models.sh: $model differs from a new training; run scripts/train-models.sh" >&2
    status=1
  fi
done
exit $status
