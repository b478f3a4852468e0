#!/usr/bin/env bash
# Trains the glyph models with tools/trainglyphs into resources/models/, or with --check trains
# them into a temporary folder and fails when they differ from the committed ones. A training takes
# about seven minutes, so ./test.sh does not run this check; run it after changing the tool, the
# glyph measurement or the page generator's dirt.
#   scripts/train-models.sh [--check] [BUILD]      (BUILD: a configured build folder, default build)
# The tool is built in BUILD when it is missing; it needs liblinear-dev and the music font.
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi
build=${1:-build}
tool="$build/tools/trainglyphs/trainglyphs"
[ -x "$tool" ] || cmake --build "$build" --target trainglyphs
font="$build/fonts/Notane11.otf"
liberation=/usr/share/fonts/truetype/liberation2
export QT_QPA_PLATFORM=offscreen
if [ $check -eq 0 ]; then
  mkdir -p resources/models
  "$tool" "$font" "$liberation" resources/models
  exit 0
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$tool" "$font" "$liberation" "$out"
status=0
for model in resources/models/*.model; do
  if ! cmp -s "$model" "$out/$(basename "$model")"; then
    echo "train-models.sh: $model differs from a new training; run scripts/train-models.sh" >&2
    status=1
  fi
done
exit $status
