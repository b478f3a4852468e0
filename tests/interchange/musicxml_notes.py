#!/usr/bin/env python3
"""Lists the notes of MusicXML partwise files as the importer should place them.

Independent of the importer: reads each file with Python's standard XML module and prints, per
file, one line per staff of the imported score part with that staff's notes, each as
"measure:key:ticks:voice". Staves are numbered as the importer makes them: the parts of the part
list in order, each with the staves it refers to. Keys are MIDI keys of the written pitch (step,
alter, octave); ticks are the sounding duration (a quarter is 43008 ticks, a grace note 0); voice
is the voice number written. Ticks are whole: a fraction is cut off, as the score's integer
durations do. Notes are sorted per staff by measure, onset (grace notes before the
note they lead to), voice and key. Unpitched notes and notes on percussion or tablature staves are
left out, and so are rests.

    musicxml_notes.py FOLDER_OR_FILE... > notes.txt

Output: "file NAME" then "staff I: NOTE NOTE ...", or "file NAME" and "error TEXT".
"""

import os
import sys
import xml.etree.ElementTree as ET
from fractions import Fraction

QUARTER_TICKS = 43008
STEPS = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def atoi(text):
    """C atoi: leading blanks, a sign, the leading digits; 0 when none."""
    text = (text or "").lstrip(" \t\n\r\f\v")
    sign = 1
    if text[:1] in "+-" and text[:1]:
        sign = -1 if text[0] == "-" else 1
        text = text[1:]
    digits = ""
    for ch in text:
        if not ch.isdigit():
            break
        digits += ch
    return sign * int(digits) if digits else 0


def child_text(element, name):
    found = element.find(name)
    return found.text if found is not None and found.text is not None else None


def staff_count(part):
    """The staves a part refers to, as the importer creates them."""
    count = 1
    for measure in part.findall("measure"):
        for child in measure:
            refs = []
            if child.tag == "attributes":
                for staves in child.findall("staves"):
                    n = atoi(staves.text)
                    if n <= 100:
                        refs.append(max(n, 1))
                for clef in child.findall("clef"):
                    refs.append(max(1, atoi(clef.get("number", "1"))))
            elif child.tag in ("note", "forward", "direction", "harmony"):
                if child.tag == "note":
                    for staff in child.findall("staff"):
                        n = atoi(staff.text)
                        refs.append(n if n > 0 else 1)
                else:
                    staves = child.findall("staff")
                    if staves:
                        refs.append(atoi(staves[-1].text))
            for n in refs:
                if n <= 100:
                    count = max(count, n)
    return count


def read_file(path):
    root = ET.parse(path).getroot()
    if root.tag != "score-partwise":
        return []
    records = []  # part ids of the part list in order
    staves_of = {}
    parts = {}
    for child in root:
        if child.tag == "part-list":
            for score_part in child.findall("score-part"):
                if len(score_part) > 0:
                    records.append(score_part.get("id", ""))
        elif child.tag == "part":
            part_id = child.get("id")
            # A part is read only when its score-part was listed before it.
            if part_id is not None and part_id in records and len(child) > 0 and part_id not in parts:
                parts[part_id] = child
    # Records with the same id: the first one takes the part.
    first_index = {}
    for i, part_id in enumerate(records):
        first_index.setdefault(part_id, i)
    staves = []
    offsets = []
    total = 0
    for i, part_id in enumerate(records):
        part = parts.get(part_id) if first_index[part_id] == i else None
        n = staff_count(part) if part is not None else 1
        offsets.append(total)
        total += n
    lists = [[] for _ in range(total)]
    state = {"divisions": 4, "grace": 0}
    for i, part_id in enumerate(records):
        part = parts.get(part_id) if first_index[part_id] == i else None
        if part is None:
            continue
        read_part(part, offsets[i], lists, state)
    out = []
    for staff in lists:
        staff.sort(key=lambda n: n[0])
        out.append([n[1] for n in staff])
    return out


def read_part(part, first_staff, lists, state):
    clefs = {}
    column = 0
    for measure in part.findall("measure"):
        offset = Fraction(0)
        last_onset = None
        last_duration = 0
        last_voice = 1
        last_grace = False
        for child in measure:
            if child.tag == "attributes":
                for sub in child:
                    if sub.tag == "divisions":
                        value = atoi(sub.text)
                        if value < 1:
                            break
                        state["divisions"] = value
                    elif sub.tag == "clef":
                        number = max(1, atoi(sub.get("number", "1")))
                        clefs[number] = child_text(sub, "sign") or "G"
            elif child.tag == "backup":
                for d in child.findall("duration"):
                    offset -= atoi(d.text)
            elif child.tag == "forward":
                durations = child.findall("duration")
                offset += atoi(durations[-1].text) if durations else 0
            elif child.tag == "note":
                duration = 1
                voice = 1
                staff = 1
                for sub in child:
                    if sub.tag == "duration":
                        duration = atoi(sub.text)
                    elif sub.tag == "voice":
                        voice = atoi(sub.text)
                    elif sub.tag == "staff":
                        n = atoi(sub.text)
                        staff = n if n > 0 else 1
                chord = child.find("chord") is not None
                grace = child.find("grace") is not None
                if chord and last_onset is not None:
                    onset_key = last_onset
                    ticks = 0 if last_grace else last_duration
                elif grace:
                    onset_key = (offset, 0, state["grace"])
                    state["grace"] += 1
                    ticks = 0
                else:
                    state["grace"] = 0
                    onset_key = (offset, 1, 0)
                    ticks = Fraction(duration * QUARTER_TICKS, state["divisions"])
                if not chord or last_onset is None:
                    last_onset = onset_key
                    last_duration = ticks
                    last_voice = voice
                    last_grace = grace
                pitch = child.find("pitch")
                if child.find("rest") is None and pitch is not None and \
                        clefs.get(staff, "G") not in ("TAB", "percussion") and staff <= 100:
                    step = child_text(pitch, "step")
                    octave = atoi(child_text(pitch, "octave") or "4")
                    alter = float(child_text(pitch, "alter") or "0")
                    if step in STEPS:
                        key = (octave + 1) * 12 + STEPS[step] + alter
                        key_text = str(int(key)) if key == int(key) else str(key)
                        ticks_text = str(int(ticks))
                        note = "%d:%s:%s:%d" % (column, key_text, ticks_text, voice)
                        index = first_staff + staff - 1
                        if index < len(lists):
                            lists[index].append(((column, onset_key, voice, key), note))
                if not chord and not grace:
                    offset += duration
        column += 1


def main(paths):
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith(".xml"))
        else:
            files.append(path)
    for path in files:
        print("file " + os.path.basename(path))
        try:
            lists = read_file(path)
        except ET.ParseError as error:
            print("error " + str(error))
            continue
        for i, notes in enumerate(lists):
            print("staff %d:%s" % (i, "".join(" " + n for n in notes)))


if __name__ == "__main__":
    main(sys.argv[1:])
