#!/usr/bin/env bash
# Builds everything with the sanitizers into build/ and runs every test, then a short run of every
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
scripts/check-layers.sh
# The checks in Python run with the system's interpreter where there is one: a version manager's
# shim first on the path (pyenv) costs over a second of CPU a start.
python=python3
[ -x /usr/bin/python3 ] && python=/usr/bin/python3
"$python" scripts/check-std-includes.py
"$python" scripts/check-qt-includes.py
# The build compiles through ccache when it is installed (cmake/QvBuildSpeed.cmake), into the user's
# cache, hashing paths relative to this clone so that clones in other folders share its hits.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
# With clang, one build serves the tests and the fuzz targets: every library is compiled once with
# AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzer's coverage, and both link it. Without
# clang, GCC builds the tests with the sanitizers and the fuzz targets are left out.
# Debug information is line tables only: enough for the sanitizers' reports, and it keeps objects
# and links small.
if command -v clang++ >/dev/null; then
  compiler=clang++
  options=(-DQV_FUZZ=ON -DQV_SANITIZE=OFF -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only)
else
  compiler=g++
  options=(-DQV_FUZZ=OFF -DQV_SANITIZE=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1)
fi
# A build folder configured with the other compiler is configured afresh.
if [ -f build/CMakeCache.txt ] &&
   ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*/$compiler\$" build/CMakeCache.txt; then
  rm -rf build/CMakeCache.txt build/CMakeFiles
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$(command -v $compiler)" \
  -DQV_TESTS=ON "${options[@]}"
cmake --build build
# Each source changed against main (on main, in the last commit) compiles alone, outside its unity
# batch and without the precompiled headers (a few seconds; --all checks every source).
"$python" scripts/compile-alone.py build
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1
ctest --test-dir build --output-on-failure -j "$(nproc)"
# The note accuracy of the recognizer, figures only: one seed's page of beamed groups in the four
# scan profiles, drawn, recognized and compared with its truth by this build's tools;
# scripts/omr-notes.sh SEED... measures a larger corpus. Beside it, MuseScore 3 opens the MusicXML
# exports of the suite (skipped with the reason when it cannot start): that check runs one process
# at a time, which leaves a core to the figures. Each one's output (also in build/) is printed
# whole when both have ended.
scripts/omr-notes.sh -b build -k beams 1 >build/omr-notes.log 2>&1 &
notes=$!
# A run stopped during the MuseScore check does not leave the figures running behind it.
trap 'pkill -P "$notes" 2>/dev/null; kill "$notes" 2>/dev/null || true' EXIT
musescore_status=0
scripts/musescore-check.sh build >build/musescore-check.log 2>&1 || musescore_status=$?
notes_status=0
wait "$notes" || notes_status=$?
trap - EXIT
cat build/omr-notes.log build/musescore-check.log
# The recognizer on real engraving, figures only: four files of the MusicXML suite engraved by
# MuseScore 3 and by LilyPond (once: the engravings stay in build/omr-corpus), scanned clean and as
# an office scanner would, recognized and compared with the truth read from the files;
# scripts/omr-corpus.sh alone measures every ordinary file of the suite in the four profiles.
corpus_status=0
scripts/omr-corpus.sh -b build -p "clean office" 42a-MultiVoice-TwoVoicesOnStaff-Lyrics.xml \
  43e-Multistaff-ClefDynamics.xml 45e-Repeats-Combination.xml 61h-Lyrics-BeamsMelismata.xml || corpus_status=$?
if [ "$notes_status" -ne 0 ] || [ "$musescore_status" -ne 0 ] || [ "$corpus_status" -ne 0 ]; then
  exit 1
fi
# The recognition runs with several workers, built with ThreadSanitizer into build-tsan/: a second
# build of every library recognition links (about 9 CPU minutes cold), so only with QV_TSAN=1.
if [ "${QV_TSAN:-0}" = 1 ]; then
  scripts/tsan.sh
fi
# A short run of every fuzz target, built above; scripts/fuzz.sh [seconds] alone runs them longer,
# optimised, from build-fuzz/. One and a half targets side by side per core (three on two cores), so
# that each has about two thirds of a core on any machine.
if [ "$compiler" = clang++ ]; then
  QV_FUZZ_BUILD=build QV_FUZZ_JOBS=$(( $(nproc) * 3 / 2 )) scripts/fuzz.sh 10
fi
