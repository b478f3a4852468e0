#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for the given number of
# seconds (default 600), starting from the committed seeds and regression inputs and what earlier
# runs found (build-fuzz/corpus/<target>), with the
# dictionary fuzz/<target>.dict when there is one. Runs of a minute or more start the MusicXML
# targets from the outside MusicXML suite beside the repository as well: its first pass alone can
# outlast a short run, which would then not fuzz at all (the replay tests of those targets feed them
# the suite in every ctest run instead). Runs of under a minute go without libFuzzer's entropic
# schedule, with nothing found by earlier runs, and start a target with more than 16 seeds and
# regression inputs from the 16 smallest of them (its replay test in ctest runs them all).
#   scripts/fuzz.sh [seconds] [target...]
# A finding is written to build-fuzz/findings/<target>/; the figures of each run are printed at the
# end. Fails when a target finds anything. Environment: QV_FUZZ_JOBS targets run side by side
# (default 1), QV_FUZZ_BUILD_JOBS compile jobs (default 3), QV_FUZZ_BUILD a build folder already
# configured with the fuzz targets (test.sh's), used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-600}"
shift || true
if ! command -v clang++ >/dev/null; then
  echo "fuzz.sh: clang++ is not installed" >&2
  exit 1
fi

build=${QV_FUZZ_BUILD:-build-fuzz}
if [ -z "${QV_FUZZ_BUILD:-}" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_SANITIZE=OFF >/dev/null
fi
# Prints the seed folders of a target, one a line: its corpus, its regression inputs and, for the
# MusicXML targets in runs of a minute or more, the outside suite beside the repository, read in place.
seed_dirs() {
  local dir
  for dir in "fuzz/corpus/$1" "fuzz/regressions/$1"; do
    if [ -d "$dir" ]; then echo "$dir"; fi
  done
  case "$1" in
    fuzz_musicxml_*)
      if [ "$seconds" -ge 60 ] && [ -d ../shared/testdata/musicxml-suite ]; then
        echo ../shared/testdata/musicxml-suite
      fi ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # The targets with the most seed bytes first: their first pass over the seeds can outlast the
  # given seconds, and started last they would hold the end of a run with several jobs.
  while read -r _ target; do targets+=("$target"); done < <(
    for src in fuzz/fuzz_*.cpp; do
      target=$(basename "$src" .cpp)
      mapfile -t dirs < <(seed_dirs "$target")
      bytes=0
      if [ ${#dirs[@]} -gt 0 ]; then
        # A du that fails (an unreadable file) must not end this loop early: the order is a hint.
        bytes=$(du -scb "${dirs[@]}" 2>/dev/null | tail -1 | cut -f1) || bytes=0
        [[ "$bytes" =~ ^[0-9]+$ ]] || bytes=0
      fi
      echo "$bytes $target"
    done | sort -k1,1nr -k2,2)
  sources=(fuzz/fuzz_*.cpp)
  if [ ${#targets[@]} -ne ${#sources[@]} ]; then
    echo "fuzz.sh: listed ${#targets[@]} targets for ${#sources[@]} fuzz/fuzz_*.cpp files" >&2
    exit 1
  fi
fi
cmake --build "$build" -j "${QV_FUZZ_BUILD_JOBS:-3}" --target "${targets[@]}"

# libFuzzer ends a run only once more than the given whole seconds have passed since its start,
# that is a second late: it is given one less, so that each run lasts the seconds asked for.
limit=$seconds
[ "$seconds" -gt 1 ] && limit=$((seconds - 1))

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Seeds a run of under a minute starts a target from at most.
short_seeds=16

run_target() {
  local target=$1
  local work="$build/corpus/$target" findings="$build/findings/$target" log="$build/logs/$target.log"
  # A short run starts from the committed inputs alone: what earlier runs found would lengthen its
  # first pass run after run.
  [ "$seconds" -lt 60 ] && rm -rf "$work"
  mkdir -p "$work" "$findings" "$(dirname "$log")"
  # Findings of earlier runs stay in the folder for replaying; only this run's count.
  local stamp="$build/logs/$target.start"
  touch "$stamp"
  local seeds=()
  mapfile -t seeds < <(seed_dirs "$target")
  # A short run of a target with many seeds starts from the smallest of them, the quickest to run:
  # a first pass over them all can outlast the run (fuzz_score_draw's 38 took all of 10 s on a
  # loaded core), which then only replays what the target's replay test in ctest runs in full.
  if [ "$seconds" -lt 60 ] && [ ${#seeds[@]} -gt 0 ]; then
    local all=()
    mapfile -t all < <(find "${seeds[@]}" -type f -printf '%s\t%p\n' | sort -t$'\t' -k1,1n -k2,2 | cut -f2)
    if [ ${#all[@]} -gt "$short_seeds" ]; then
      local picked="$build/short-seeds/$target" i
      rm -rf "$picked"
      mkdir -p "$picked"
      for ((i = 0; i < short_seeds; ++i)); do cp "${all[i]}" "$picked/$i-$(basename "${all[i]}")"; done
      seeds=("$picked")
    fi
  fi
  local options=()
  [ -f "fuzz/$target.dict" ] && options+=("-dict=fuzz/$target.dict")
  # The entropic schedule keeps every feature seen fewer than 255 times as rare and looks each one up
  # in a list for every feature of every run: over a first pass of tens of thousands of new features
  # that lookup took two thirds of the pass (fuzz_score_draw: 18 of 26 s), time a short run needs
  # for mutations, not for a schedule that pays off only in long runs.
  [ "$seconds" -lt 60 ] && options+=("-entropic=0")
  # A target's own options (fuzz/<target>.options, one a line) come after the limits they change.
  local own=()
  [ -f "fuzz/$target.options" ] && mapfile -t own <"fuzz/$target.options"
  # New inputs go to the work folder; the committed folders are only read.
  local status=0
  "$build/fuzz/$target" "$work" "${seeds[@]}" "${options[@]}" -max_total_time="$limit" -print_final_stats=1 \
    -rss_limit_mb=1024 -malloc_limit_mb=256 -timeout=10 -max_len=65536 "${own[@]}" \
    -artifact_prefix="$findings/" >"$log" 2>&1 || status=$?
  local execs cov found
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || echo 0)
  found=$(find "$findings" -type f -newer "$stamp" | wc -l)
  printf '%-28s %10s execs  cov %6s  findings %s  (status %s, %s)\n' \
    "$target" "${execs:-0}" "${cov:-0}" "$found" "$status" "$log"
  if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
    # A run elsewhere (CI) keeps no files: the report and each input (up to 4 KB, base64) go to the
    # output, so the finding can be replayed from it.
    grep -E -A30 '^==[0-9]+==|^SUMMARY|deadly signal|ERROR: libFuzzer' "$log" | head -60 | sed "s/^/$target: /" || true
    find "$findings" -type f -newer "$stamp" -size -4k | head -3 | while read -r input; do
      echo "$target: input $(basename "$input") (base64):"
      base64 -w 100 "$input" | sed "s/^/$target:   /"
    done
  fi
  [ "$status" -eq 0 ] && [ "$found" -eq 0 ]
}

jobs="${QV_FUZZ_JOBS:-1}"
failed=0
running=0
# A new target starts as soon as any running one ends.
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
