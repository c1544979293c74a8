"""Times python3-mido reading and writing one Standard MIDI File.

Usage: mido_bench.py FILE [repeats]. Prints the events (messages without the
end-of-track events) and the best read and write throughput in events per
second, counted like the C++ benchmark.
"""
import io
import sys
import time

import mido


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with open(path, "rb") as f:
        data = f.read()
    best_read = best_write = None
    for _ in range(repeats):
        start = time.perf_counter()
        mid = mido.MidiFile(file=io.BytesIO(data))
        elapsed = time.perf_counter() - start
        best_read = elapsed if best_read is None else min(best_read, elapsed)
        start = time.perf_counter()
        mid.save(file=io.BytesIO())
        elapsed = time.perf_counter() - start
        best_write = elapsed if best_write is None else min(best_write, elapsed)
    events = sum(1 for track in mid.tracks for msg in track if msg.type != "end_of_track")
    print("mido %s: %d events, %d bytes" % (mido.__version__, events, len(data)))
    print("mido read:  %.3f s, %.0f events/s" % (best_read, events / best_read))
    print("mido write: %.3f s, %.0f events/s" % (best_write, events / best_write))


if __name__ == "__main__":
    main()
