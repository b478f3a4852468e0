#!/usr/bin/env bash
# The MIDI views' performance targets in instructions, counted by callgrind: opening a one-track
# file of 100,000 notes in the piano roll (the file read, the layout, the first screen drawn) takes
# at most 1.5 billion instructions (0.5 s at one instruction a cycle at 3 GHz), and scrolling one
# screen of the piano roll and of the event list grows at most 1.3 times per doubling of the file.
# Converting a MIDI file of 100,000 events into a score (snapped, aligned, converted) takes at most
# 6 billion instructions (2 s) and grows at most 2.3 times per doubling, as do the layout of the
# converted score and closing it, which takes at most 0.6 billion at 100,000 events. Importing
# MusicXML (20 parts of 125 to 500 measures; one part of 1,000 to 16,000 measures with slurs, wedges
# and key changes) grows at most 2.3 times per doubling, as do transposing the first 125 to 2,000 columns
# of a score of twenty staves (up to 160,000 notes) as one undo step and the free-symbol scan of a
# page of 1 to 8 piano systems, clean and speckled, and the voice times of a part of 8 to 32 staves in one
# brace (all of it and one measure after an edit; without grace notes, and with one on every staff of
# every measure, whose delayed notes start together). Playing a MIDI model of 1,000 to 100,000 notes
# through the playback engine and its event feeder costs at most 1.3 times as many instructions an
# event at the largest size as at the smallest, and rendering the sample score offline through the
# synthesizer takes at most 150 million instructions a second of sound (20 times real time at one
# instruction a cycle at 3 GHz).
# Builds the benchmarks as bench/run.sh does; the counts are of the steps the benchmarks mark
# (bench/CallgrindMarks.h). Usage: bench/callgrind.sh [output folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-bench/callgrind}
if [ ! -x build-bench/bench/qv_bench ] || [ "${QV_BENCH_REBUILD:-1}" = 1 ]; then
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQV_TESTS=OFF -DQV_BENCH=ON > /dev/null
  cmake --build build-bench --target qv_bench > /dev/null
fi
rm -rf "$out" && mkdir -p "$out"
# One iteration a size and step is enough: the marks dump the first of each.
valgrind --tool=callgrind --callgrind-out-file="$out/cg.%p" \
  build-bench/bench/qv_bench --benchmark_filter='BM_PianoRoll(Open|Scroll)|BM_EventListScroll|BM_MidiToScore|BM_ImportMusicXml(OnePart)?/|BM_TransposeJob|BM_FreeSymbolScan|BM_PlaybackFeeder|BM_SynthRenderSampleScore/3|BM_Braced' \
  --benchmark_min_time=0 > "$out/bench.log" 2> "$out/valgrind.log"
# Each dump: its trigger names the step and size; its summary holds the instructions.
for f in "$out"/cg.*; do
  name=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
  ir=$(sed -n 's/^summary: //p;s/^totals: //p' "$f" | head -1 | awk '{print $1}')
  [ -n "$name" ] && [ -n "$ir" ] && printf '%s\t%s\n' "$name" "$ir"
done | sort -t@ -k1,1 -k2,2n > "$out/counts.tsv"
awk -F'\t' '
  { split($1, p, " @"); step = p[1]; size = p[2] + 0; ir = $2 + 0
    printf "%-34s %8d notes/events %14.0f instructions\n", step, size, ir
    if (step == "piano roll open" && size == 100000 && ir > 1.5e9) { print "  over 1.5 billion"; bad = 1 }
    if (step ~ /scroll/ && (step in last) && size == 2 * lastSize[step] && ir > 1.3 * last[step]) {
      printf "  grows %.2f times from %d\n", ir / last[step], lastSize[step]; bad = 1 }
    if (step == "midi to score" && size == 100000 && ir > 6e9) { print "  over 6 billion"; bad = 1 }
    if (step == "midi to score close" && size == 100000 && ir > 6e8) { print "  over 0.6 billion"; bad = 1 }
    if (step ~ /^midi to score/ && (step in last) && size == 2 * lastSize[step] && ir > 2.3 * last[step]) {
      printf "  grows %.2f times from %d\n", ir / last[step], lastSize[step]; bad = 1 }
    if ((step ~ /^import musicxml/ || step == "transpose job" || step ~ /^free-symbol scan/ || step ~ /^braced /) && (step in last) &&
        size == 2 * lastSize[step] && ir > 2.3 * last[step]) {
      printf "  grows %.2f times from %d\n", ir / last[step], lastSize[step]; bad = 1 }
    if (step == "playback feeder") {
      if (!(step in firstPer)) { firstPer[step] = ir / size; firstSize[step] = size }
      else if (ir / size > 1.3 * firstPer[step]) {
        printf "  %.0f instructions a note, %.2f times as many as at %d\n", ir / size, ir / size / firstPer[step], firstSize[step]; bad = 1 } }
    if (step == "synth render") {
      printf "  %.0f million instructions a second of sound\n", ir / size / 1000
      if (ir / size * 1000 > 150e6) { print "  over 150 million"; bad = 1 } }
    last[step] = ir; lastSize[step] = size; n++ }
  END { if (n == 0) { print "no counts: was the benchmark run under callgrind?"; exit 1 } exit bad }' "$out/counts.tsv"
