#!/usr/bin/env bash
# Builds the recognition tests with ThreadSanitizer into build-tsan/ and runs the recognition runs
# with several workers under it. Needs clang; skipped with the reason without it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null; then
  echo "tsan.sh: skipped, ThreadSanitizer needs clang++"
  exit 0
fi
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER="$(command -v clang++)" \
  -DQV_TESTS=ON -DQV_TSAN=ON -DQV_FUZZ=OFF -DQV_SANITIZE=OFF -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread"
cmake --build build-tsan --target recognition_tsan_tests
# The pages come from the generator of the main build (./test.sh builds it first).
generator=${QV_OMRPAGES:-build/tools/omrpages/omrpages}
pages=build-tsan/tests/recognition/pages
mkdir -p "$pages"
QT_QPA_PLATFORM=offscreen "$generator" "$pages" >/dev/null
# Only the runs with several workers.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/recognition/recognition_tsan_tests \
  --gtest_filter='*Four*:ScoreTruthTest.PianoAndQuartet*:EndToEndTest.PianoAndQuartet*:RecogRunTest.PagesMerge*:RecogRunTest.LowResolutionPageIsProposed*'
