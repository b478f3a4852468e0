#!/usr/bin/env bash
# Compares the MIDI notes of every suite file as this program plays it (opened as a score, saved as
# MIDI) with MuseScore 3's MIDI of the same file: each note as (pitch, onset, duration) in 1/48 of a
# quarter, onsets and durations one step apart counting as equal. A file agrees on pitches when both
# play the same multiset of pitches, on onsets when the same (pitch, onset) pairs, in full when the
# same triples. A file that differs must be listed, with the first level it differs at and its
# reason, in tests/interchange/musescore-differences.txt; a listed file that agrees fails too.
# Prints the counts and the targets. Skips with the reason when MuseScore 3 cannot start.
# MuseScore's MIDI is kept in the build folder (musescore-midi/) and made again only for suite files
# newer than it; delete that folder to make all of it again.
# Usage: scripts/musescore-check.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if ! command -v musescore3 >/dev/null; then
  echo "MuseScore check skipped: musescore3 is not installed"
  exit 0
fi
# Debian's python3-mido belongs to the system's interpreter.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
if ! "$py" -c "import mido" 2>/dev/null; then
  echo "MuseScore check skipped: python3-mido is not installed"
  exit 0
fi
# The suite the build's tests read.
testdata=$(sed -n 's/^QV_SHARED_TESTDATA:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
suite="${testdata:-../shared/testdata}/musicxml-suite"
[ -d "$suite" ] || { echo "MuseScore check skipped: no suite at $suite"; exit 0; }
suite=$(cd "$suite" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A settings folder of its own: MIDI with the repeats played out, as this program plays them.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/MuseScore"
printf '[io]\nmidi\\expandRepeats=true\n' > "$XDG_CONFIG_HOME/MuseScore/MuseScore3.ini"
if ! timeout 120 musescore3 --version >/dev/null 2>&1; then
  echo "MuseScore check skipped: musescore3 does not start"
  exit 0
fi
theirs="$build/musescore-midi"
mkdir -p "$work/ours" "$theirs"
theirs=$(cd "$theirs" && pwd)
QV_MUSICXML_MIDI_DIR="$work/ours" "$build/tests/app/app_tests" \
  --gtest_filter='MusicXmlSoundTest.SuiteFilesSaveAsMidiForTheMuseScoreCheck' >"$work/ours.log" 2>&1 ||
  { cat "$work/ours.log"; exit 1; }
"$py" - "$suite" "$theirs" > "$work/job.json" <<'PY'
import json, os, sys
suite, out = sys.argv[1], sys.argv[2]
jobs = []
for f in sorted(f for f in os.listdir(suite) if f.endswith(".xml")):
    source, midi = os.path.join(suite, f), os.path.join(out, f[:-4] + ".mid")
    if not os.path.exists(midi) or os.path.getmtime(midi) < os.path.getmtime(source):
        jobs.append({"in": source, "out": midi})
print(json.dumps(jobs))
PY
if [ "$(cat "$work/job.json")" != "[]" ]; then
  timeout 1800 musescore3 -j "$work/job.json" > "$work/musescore.log" 2>&1 || true
fi
"$py" - "$suite" "$work/ours" "$theirs" tests/interchange/musescore-differences.txt <<'PY'
import os, sys
from collections import Counter
import mido

suite, ours, theirs, listing = sys.argv[1:5]
GRID = 48  # steps to the quarter
LEVELS = ("pitch", "onset", "duration")


def notes(path):
    """(pitch, onset, duration) of every note, note-offs paired first in, first out per channel and key."""
    midi = mido.MidiFile(path)
    found = []
    for track in midi.tracks:
        tick = 0
        sounding = {}
        for m in track:
            tick += m.time
            if m.type == "note_on" and m.velocity > 0:
                sounding.setdefault((m.channel, m.note), []).append(tick)
            elif m.type in ("note_on", "note_off") and sounding.get((m.channel, m.note)):
                start = sounding[(m.channel, m.note)].pop(0)
                found.append((m.note, round(start * GRID / midi.ticks_per_beat),
                              round((tick - start) * GRID / midi.ticks_per_beat)))
    return found


def agree(a, b, width):
    """The same multiset of the first `width` fields, times one step apart counting as equal."""
    if len(a) != len(b):
        return False
    left = sorted(n[:width] for n in b)
    for n in sorted(x[:width] for x in a):
        for i, m in enumerate(left):
            if m[0] == n[0] and all(abs(m[j] - n[j]) <= 1 for j in range(1, width)):
                del left[i]
                break
        else:
            return False
    return True


def first_difference(a, b):
    for width, level in zip((1, 2, 3), LEVELS):
        if not agree(a, b, width):
            return level
    return None


listed = {}
for line in open(listing, encoding="utf-8"):
    if line.strip() and not line.startswith("#"):
        name, level, reason = (line.rstrip("\n").split("\t") + ["", ""])[:3]
        listed[name] = (level, reason)
failed = False
agreeing = Counter()
names = sorted(f for f in os.listdir(suite) if f.endswith(".xml"))
for name in names:
    midi = name[:-4] + ".mid"
    mine, theirs_path = os.path.join(ours, midi), os.path.join(theirs, midi)
    if not os.path.exists(theirs_path):
        level = "refused"
    elif not os.path.exists(mine):
        level = "not saved"
    else:
        level = first_difference(notes(mine), notes(theirs_path))
    for passed in LEVELS:
        if level == passed or level in ("refused", "not saved"):
            break
        agreeing[passed] += 1
    if level is None:
        if name in listed:
            print("listed but now agrees: %s" % name)
            failed = True
        continue
    if name not in listed:
        print("UNLISTED %s: differs in %s" % (name, level))
        failed = True
    elif listed[name][0] != level:
        print("%s: differs in %s, listed as %s" % (name, level, listed[name][0]))
        failed = True
for name in sorted(set(listed) - set(names)):
    print("listed but not in the suite: %s" % name)
    failed = True
print("MuseScore check: %d files; agree on pitches %d (target 120), pitch and onset %d (target 115), in full %d"
      % (len(names), agreeing["pitch"], agreeing["onset"], agreeing["duration"]))
sys.exit(1 if failed else 0)
PY
