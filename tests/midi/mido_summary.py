#!/usr/bin/env python3
"""Prints what mido reads in Standard MIDI Files, one fact per line, sorted, for comparison with
the same summary of our own reading; each file's lines follow a line "file FILE":
    mido_summary.py full|notes FILE...
full: division, track count, tempos, time and key signatures, system-exclusive bytes, notes;
notes: division, tempos and notes. A note is "note channel pitch onset end velocity": note-offs
(or note-ons of velocity 0) close the last open note of their channel and pitch, whatever track
holds them, the tracks read merged by time (on equal times the track read last goes on); an end of
track closes the open notes of its track."""
import sys

import mido
from mido.midifiles.meta import _key_signature_decode


def merged(tracks):
    """(time, track index, message) in the reading order described above."""
    states = []
    for index, track in enumerate(tracks):
        if len(track):
            states.append([track[0].time, index, 0])
    states.sort(key=lambda s: s[0])
    while states:
        state = states.pop(0)
        time, index, position = state
        message = tracks[index][position]
        yield time, index, message
        if message.type == 'end_of_track' or position + 1 >= len(tracks[index]):
            continue
        state[2] = position + 1
        state[0] = time + tracks[index][position + 1].time
        at = next((i for i, other in enumerate(states) if other[0] >= state[0]), len(states))
        states.insert(at, state)


def summary(path, mode):
    midi = mido.MidiFile(path)
    lines = ['division %d' % midi.ticks_per_beat]
    if mode == 'full':
        lines.append('tracks %d' % len(midi.tracks))
    open_notes = {}
    notes = []
    for time, index, message in merged(midi.tracks):
        kind = message.type
        if kind == 'set_tempo':
            lines.append('tempo %d %d' % (time, message.tempo))
        elif mode != 'full':
            pass
        elif kind == 'time_signature':
            lines.append('time %d %d/%d' % (time, message.numerator, message.denominator))
        elif kind == 'key_signature':
            lines.append('key %d %s' % (time, message.key))
        elif kind == 'sysex':
            lines.append('sysex ' + ' '.join('%02X' % b for b in message.data))
        if kind == 'note_on' and message.velocity > 0:
            open_notes.setdefault((message.channel, message.note), []).append([time, message.velocity, index])
        elif kind in ('note_on', 'note_off'):
            stack = open_notes.get((message.channel, message.note))
            if stack:
                onset, velocity, _ = stack.pop()
                notes.append((message.channel, message.note, onset, time, velocity))
        elif kind == 'end_of_track':
            for (channel, pitch), stack in open_notes.items():
                for entry in [e for e in stack if e[2] == index]:
                    stack.remove(entry)
                    notes.append((channel, pitch, entry[0], time, entry[1]))
    for (channel, pitch), stack in open_notes.items():
        for onset, velocity, _ in stack:
            notes.append((channel, pitch, onset, onset, velocity))
    lines.extend('note %d %d %d %d %d' % n for n in notes)
    return sorted(lines)


if __name__ == '__main__':
    for path in sys.argv[2:]:
        print('file ' + path)
        print('\n'.join(summary(path, sys.argv[1])))
