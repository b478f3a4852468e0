#!/usr/bin/env bash
# ./run.sh [score.enf ...]: installs what is missing, builds the program optimised into build-run/
# when a source changed, and starts it with the files named. Needs a display; without one:
# xvfb-run -a ./run.sh [score.enf ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display to show the program on; start it on a virtual one with: xvfb-run -a ./run.sh $*" >&2
  exit 1
fi
"$here/scripts/install-deps.sh"
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-$(command -v ccache || true)}"
if [ ! -f "$here/build-run/build.ninja" ]; then
  cmake -S "$here" -B "$here/build-run" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF >/dev/null
fi
# Ninja rebuilds only what changed; nothing when the program is up to date.
cmake --build "$here/build-run" --target quavertine
# The sample scores the build wrote, where the README's run line finds them.
mkdir -p "$here/samples"
cp -u "$here/build-run/app/samples/"*.enf "$here/samples/"
args=()
for file in "$@"; do
  # Paths are taken from where run.sh was started.
  if [ -e "$file" ]; then args+=("$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"); else args+=("$file"); fi
done
exec "$here/build-run/app/quavertine" "${args[@]}"
