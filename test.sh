#!/usr/bin/env bash
# Builds everything with the sanitizers into build/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/check-layers.sh
# The build compiles through ccache when it is installed (cmake/QvBuildSpeed.cmake), into the user's
# cache, hashing paths relative to this clone so that clones in other folders share its hits.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON -DQV_TESTS=ON
cmake --build build
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build --output-on-failure -j "$(nproc)"
# MuseScore 3 opens the MusicXML exports of the suite; skipped with the reason when it cannot start.
scripts/musescore-check.sh build
# A short run of every fuzz target when clang is there; scripts/fuzz.sh [seconds] runs them longer.
if command -v clang++ >/dev/null; then
  QV_FUZZ_JOBS=3 scripts/fuzz.sh 10
fi
