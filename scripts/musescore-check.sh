#!/usr/bin/env bash
# Compares the MIDI notes of every suite file as this program plays it (opened as a score, saved as
# MIDI) with MuseScore 3's MIDI of the same file: each note as (pitch, onset, duration) in 1/48 of a
# quarter, as a player merging the tracks in order hears it (a key re-struck while it sounds ends
# the note before), onsets and durations one step apart counting as equal. A file agrees on pitches when both
# play the same multiset of pitches, on onsets when the same (pitch, onset) pairs, in full when the
# same triples. A file that differs must be listed, with the first level it differs at and its
# reason, in tests/interchange/musescore-differences.txt; a listed file that agrees fails too.
# Prints the counts and the targets. Skips with the reason when MuseScore 3 cannot start.
# Each file's notes are also compared with the notes the suite file itself writes (tools/omrcorpus's
# xmlnotes, which reads the file apart from the program's importer): pitch and onset, a grace note
# within a quarter of its written place. The check prints how many files agree with them, ours and
# MuseScore's, and for each file that differs from MuseScore whether each side agrees with the file.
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
xmlnotes="$build/tools/omrcorpus/xmlnotes"
[ -x "$xmlnotes" ] || { echo "MuseScore check: $xmlnotes is not built"; exit 1; }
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
"$py" - "$suite" "$work/ours" "$theirs" tests/interchange/musescore-differences.txt "$xmlnotes" <<'PY'
import os, subprocess, sys
from collections import Counter
import mido

suite, ours, theirs, listing, xmlnotes = sys.argv[1:6]
GRID = 48  # steps to the quarter
LEVELS = ("pitch", "onset", "duration")


def notes(path):
    """(pitch, onset, duration) of every note as a player that merges the tracks in their order
    hears it: a key of a channel sounds once, so a key struck again while it sounds ends the note
    before, and a note-off ends every note of its key."""
    midi = mido.MidiFile(path)
    events = []
    for number, track in enumerate(midi.tracks):
        tick = 0
        for m in track:
            tick += m.time
            if m.type in ("note_on", "note_off"):
                events.append((tick, number, len(events), m))
    events.sort(key=lambda e: e[:3])
    found = []
    sounding = {}
    step = lambda ticks: round(ticks * GRID / midi.ticks_per_beat)
    for tick, _, _, m in events:
        key = (m.channel, m.note)
        for start in sounding.pop(key, []):
            found.append((m.note, step(start), step(tick - start)))
        if m.type == "note_on" and m.velocity > 0:
            sounding[key] = [tick]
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


def written_notes(path):
    """Each note the suite file itself writes: the pitches and onsets its played note may have, the
    onset it is written at, and for an ornament the pitches and onsets its further notes may have."""
    out = subprocess.run([xmlnotes, path], capture_output=True, text=True, check=True).stdout
    step = lambda ticks: round(int(ticks) * GRID / 384)
    notes = []
    for line in out.splitlines():
        words = line.split()
        pitch, onset, kind = int(words[0]), step(words[1]), words[3]
        if kind == "ornament":
            low, high, start, end = int(words[4]), int(words[5]), step(words[6]), step(words[7])
            notes.append(((pitch, pitch), (start - 1, end), start, (low, high, start - 1, end)))
        elif kind == "grace":
            notes.append(((pitch, pitch), (onset - GRID, onset + GRID), onset, None))
        elif kind == "microtone":
            notes.append(((int(words[4]), int(words[5])), (onset - 1, onset + 1), onset, None))
        elif kind == "unpitched":
            notes.append(((0, 127), (onset - 1, onset + 1), onset, None))
        else:
            notes.append(((pitch, pitch), (onset - 1, onset + 1), onset, None))
    return notes


def against_written(played, written):
    """The written notes no played note matches and the played notes that match none: pitches
    equal, onsets one step apart, a grace note's within a quarter of its written place, an
    ornamented note's within its ornament, a microtone's pitch within two semitones, an unpitched
    note's that names no key any; the notes of ornaments (a trill's, a tremolo's, a glissando's,
    within their keys and time) match their ornament."""
    free = sorted((onset, pitch) for pitch, onset, _ in played)
    missing = 0
    # The narrowest windows first, so that a plain note takes its own onset before an ornament.
    for (low, high), (first, last), at, _ in sorted(written, key=lambda n: (n[1][1] - n[1][0], n[0][1] - n[0][0])):
        near = [i for i, (o, p) in enumerate(free) if low <= p <= high and first <= o <= last]
        if near:
            del free[min(near, key=lambda i: abs(free[i][0] - at))]
        else:
            missing += 1
    ornaments = [n[3] for n in written if n[3]]
    extra = sum(1 for onset, pitch in free
                if not any(lo <= pitch <= hi and start <= onset < end for lo, hi, start, end in ornaments))
    return missing, extra


def verdict(counts):
    missing, extra = counts
    if not missing and not extra:
        return "agree"
    return ", ".join(t for t in ("%d missing" % missing if missing else "", "%d extra" % extra if extra else "") if t)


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
with_file = Counter()
names = sorted(f for f in os.listdir(suite) if f.endswith(".xml"))
for name in names:
    midi = name[:-4] + ".mid"
    mine, theirs_path = os.path.join(ours, midi), os.path.join(theirs, midi)
    written = written_notes(os.path.join(suite, name))
    ours_vs_file = against_written(notes(mine), written) if os.path.exists(mine) else None
    theirs_vs_file = against_written(notes(theirs_path), written) if os.path.exists(theirs_path) else None
    for side, counts in (("ours", ours_vs_file), ("theirs", theirs_vs_file)):
        if counts == (0, 0):
            with_file[side] += 1
    if not os.path.exists(theirs_path):
        level = "refused"
    elif not os.path.exists(mine):
        level = "not saved"
    else:
        level = first_difference(notes(mine), notes(theirs_path))
    if level is not None:
        print("%s: differs from MuseScore in %s; against the file's own notes ours %s, MuseScore's %s"
              % (name, level, verdict(ours_vs_file) if ours_vs_file else "not saved",
                 verdict(theirs_vs_file) if theirs_vs_file else "not made"))
    for passed in LEVELS:
        if level == passed or level in ("refused", "not saved"):
            break
        agreeing[passed] += 1
    if level is None and ours_vs_file not in (None, (0, 0)):
        print("%s: agrees with MuseScore; against the file's own notes both %s" % (name, verdict(ours_vs_file)))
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
print("Agree with the suite file's own notes (pitch and onset): ours %d, MuseScore's %d"
      % (with_file["ours"], with_file["theirs"]))
sys.exit(1 if failed else 0)
PY
