#!/usr/bin/env bash
# Builds the benchmarks optimised, without sanitizers, into build-bench/ and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON
cmake --build build-bench --target qv_bench
build-bench/bench/qv_bench "$@"
