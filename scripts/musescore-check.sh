#!/usr/bin/env bash
# Opens the MusicXML export of every suite file (import, export) in MuseScore 3, one batch job for all
# of them, converts each to MIDI and compares its number of pitched notes with the score's own (tied
# notes counted once). A file MuseScore refuses or whose count differs must be listed, with its
# reason, in tests/interchange/musescore-differences.txt. Skips with the reason when MuseScore 3
# cannot start. Usage: scripts/musescore-check.sh [build folder]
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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A settings folder of its own: MIDI without the repeats played out, nothing of the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/MuseScore"
printf '[io]\nmidi\\expandRepeats=false\n' > "$XDG_CONFIG_HOME/MuseScore/MuseScore3.ini"
if ! timeout 120 musescore3 --version >/dev/null 2>&1; then
  echo "MuseScore check skipped: musescore3 does not start"
  exit 0
fi
mkdir "$work/out"
QV_MUSICXML_EXPORT_DIR="$work/out" "$build/tests/interchange/interchange_tests" \
  --gtest_filter='MusicXmlRoundTripTest.TheSuiteSurvivesImportExportImport' >/dev/null
"$py" - "$work/out" > "$work/job.json" <<'PY'
import json, os, sys
out = sys.argv[1]
files = sorted(f for f in os.listdir(out) if f.endswith(".xml"))
print(json.dumps([{"in": os.path.join(out, f), "out": os.path.join(out, f[:-4] + ".mid")} for f in files]))
PY
timeout 1800 musescore3 -j "$work/job.json" > "$work/musescore.log" 2>&1 || true
"$py" - "$work/out" tests/interchange/musescore-differences.txt <<'PY'
import os, sys
import mido
out, listing = sys.argv[1], sys.argv[2]
listed = {}
for line in open(listing, encoding="utf-8"):
    if line.strip() and not line.startswith("#"):
        name, _, reason = line.rstrip("\n").partition("\t")
        listed[name] = reason
failed = False
checked = 0
for name in sorted(f for f in os.listdir(out) if f.endswith(".xml")):
    ours = int(open(os.path.join(out, name + ".notes")).read())
    midi = os.path.join(out, name[:-4] + ".mid")
    if not os.path.exists(midi):
        found = "refused"
    else:
        # Pitched notes: note-ons of every channel but the drum channel.
        count = sum(1 for track in mido.MidiFile(midi).tracks for m in track
                    if m.type == "note_on" and m.velocity > 0 and m.channel != 9)
        found = None if count == ours else "%d notes, ours %d" % (count, ours)
    checked += 1
    if found is None:
        if name in listed:
            print("listed but now equal: %s" % name)
            failed = True
        continue
    if name in listed:
        print("%s: %s (%s)" % (name, found, listed[name]))
    else:
        print("UNLISTED %s: %s" % (name, found))
        failed = True
print("MuseScore check: %d files" % checked)
sys.exit(1 if failed else 0)
PY
