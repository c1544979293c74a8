"""Independent reader and writer for the Standard MIDI File tests.

dump FILE   prints every event of FILE as mido reads it, one line each:
            "<absolute tick> <what>" in the form the C++ side prints.
make FILE   writes a format-1 file at 480 ticks per quarter with mido,
            which uses running status.
write FILE SPEC
            writes a format-1 file from SPEC, a JSON object: "division",
            "meters" (a list of [tick, numerator, denominator]) for the
            conductor, "notes" (a list of [tick, length, key]) for one part.
notes FILE  prints, at 960 ticks per quarter, "boundary <tick>" for each
            distinct time of a time or key signature, then "note <tick> <key>"
            for each note-on, in time order.
ends FILE   prints "end <tick>" for each track's end of track, at 960 ticks
            per quarter.
"""
import json
import sys

import mido
from mido.midifiles.meta import _key_signature_encode


def describe(msg):
    if not msg.is_meta:
        return "msg " + bytes(msg.bytes()).hex()
    if msg.type == "set_tempo":
        return "tempo %d" % msg.tempo
    if msg.type == "time_signature":
        return "timesig %d %d" % (msg.numerator, msg.denominator)
    if msg.type == "key_signature":
        sf, mi = _key_signature_encode[msg.key]
        return "keysig %d %d" % (sf, mi)
    if msg.type == "track_name":
        return "track_name " + msg.name.encode("latin1").hex()
    if msg.type in ("text", "marker"):
        return msg.type + " " + msg.text.encode("latin1").hex()
    return "meta " + msg.type


def dump(path):
    mid = mido.MidiFile(path)
    lines = ["format %d division %d tracks %d" % (mid.type, mid.ticks_per_beat, len(mid.tracks))]
    for i, track in enumerate(mid.tracks):
        lines.append("track %d" % i)
        tick = 0
        for msg in track:
            tick += msg.time
            if msg.type != "end_of_track":
                lines.append("%d %s" % (tick, describe(msg)))
    print("\n".join(lines))


def make(path):
    mid = mido.MidiFile(type=1, ticks_per_beat=480)
    conductor = mido.MidiTrack()
    conductor += [
        mido.MetaMessage("track_name", name="Conductor", time=0),
        mido.MetaMessage("set_tempo", tempo=400000, time=0),
        mido.MetaMessage("time_signature", numerator=6, denominator=8, time=0),
        mido.MetaMessage("key_signature", key="Eb", time=0),
        mido.MetaMessage("set_tempo", tempo=750000, time=1440),
        mido.MetaMessage("time_signature", numerator=5, denominator=16, time=1440),
        mido.MetaMessage("key_signature", key="F#m", time=0),
    ]
    mid.tracks.append(conductor)
    part = mido.MidiTrack()
    part.append(mido.MetaMessage("track_name", name="Part", time=0))
    part.append(mido.Message("program_change", channel=2, program=33, time=0))
    part.append(mido.Message("control_change", channel=2, control=7, value=90, time=0))
    for i in range(40):
        key = 40 + (i * 7) % 30
        part.append(mido.Message("note_on", channel=2, note=key, velocity=30 + i, time=60 if i else 0))
        part.append(mido.Message("note_on", channel=2, note=key, velocity=0, time=50))
        if i % 9 == 4:
            part.append(mido.MetaMessage("text", text="t%d" % i, time=0))
        if i % 11 == 3:
            part.append(mido.Message("sysex", data=[0x7E, 0x7F, 0x09, i & 0x7F], time=5))
    part.append(mido.Message("pitchwheel", channel=2, pitch=-8192, time=10))
    part.append(mido.Message("pitchwheel", channel=2, pitch=8191, time=10))
    part.append(mido.Message("aftertouch", channel=2, value=64, time=10))
    part.append(mido.Message("polytouch", channel=2, note=60, value=20, time=10))
    part.append(mido.Message("note_off", channel=9, note=36, velocity=64, time=10))
    mid.tracks.append(part)
    mid.save(path)


def write(path, spec):
    spec = json.loads(spec)
    mid = mido.MidiFile(type=1, ticks_per_beat=spec["division"])

    def track(events):
        t = mido.MidiTrack()
        now = 0
        for tick, msg in sorted(events, key=lambda e: (e[0], e[1].type != "note_off")):
            t.append(msg.copy(time=tick - now))
            now = tick
        return t

    mid.tracks.append(track([(tick, mido.MetaMessage("time_signature", numerator=n, denominator=d))
                             for tick, n, d in spec["meters"]]))
    notes = []
    for tick, length, key in spec["notes"]:
        notes.append((tick, mido.Message("note_on", note=key, velocity=100)))
        notes.append((tick + length, mido.Message("note_off", note=key)))
    mid.tracks.append(track(notes))
    mid.save(path)


def at960(mid, tick):
    return tick * 960 // mid.ticks_per_beat


def notes(path):
    mid = mido.MidiFile(path)
    boundaries, found = set(), []
    for t in mid.tracks:
        tick = 0
        for msg in t:
            tick += msg.time
            if msg.type in ("time_signature", "key_signature"):
                boundaries.add(at960(mid, tick))
            elif msg.type == "note_on" and msg.velocity > 0:
                found.append((at960(mid, tick), msg.note))
    lines = ["boundary %d" % b for b in sorted(boundaries)]
    lines += ["note %d %d" % n for n in sorted(found)]
    print("\n".join(lines))


def ends(path):
    mid = mido.MidiFile(path)
    for t in mid.tracks:
        tick = 0
        for msg in t:
            tick += msg.time
            if msg.type == "end_of_track":
                print("end %d" % at960(mid, tick))


if __name__ == "__main__":
    command = {"dump": dump, "make": make, "write": write, "notes": notes, "ends": ends}[sys.argv[1]]
    command(*sys.argv[2:])
