#!/usr/bin/env bash
# Runs scripts/with-synth on the ALSA sequencer as stand-ins on PATH show it
# (this machine may have none): a synthesizer is started only where nothing
# but the kernel's through port and the program's own ports is listed, and
# ends with the command; without an answering sequencer the command runs all
# the same, as it does on a machine with neither back-end. The JACK side is
# tested against a real server (with_synth_tests).
set -uo pipefail
script="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bin="$tmp/bin"
mkdir -p "$bin" "$tmp/runtime"
# The sequencer's writable ports, as `aconnect -o` lists them, with the
# synthesizer's client while it runs.
cat > "$bin/aconnect" <<STUB
#!/bin/sh
[ -e "$tmp/no-sequencer" ] && { echo "can't open sequencer" >&2; exit 1; }
rm "$tmp/miss-once" 2>/dev/null && { echo "busy" >&2; exit 1; }
cat "$tmp/ports"
[ -e "$tmp/synth-running" ] && printf "client 128: 'FLUID Synth (verdanto)' [type=user,pid=1]\n    0 'Synth input port (verdanto:0)'\n"
exit 0
STUB
# Like the real one, it reads its shell's commands until the pipe closes.
cat > "$bin/fluidsynth" <<STUB
#!/bin/sh
echo "\$@" > "$tmp/synth-args"
touch "$tmp/synth-running"
trap 'rm -f "$tmp/synth-running"; exit 0' TERM
cat >/dev/null
rm -f "$tmp/synth-running"
STUB
chmod +x "$bin"/*

through="client 14: 'Midi Through' [type=kernel]
    0 'Midi Through Port-0'"
own="client 129: 'Verdanto' [type=user,pid=2]
    0 'VerdantoInput'"
device="client 20: 'USB Keyboard' [type=kernel,card=1]
    0 'USB Keyboard MIDI 1'"

# with-synth on ALSA with the given ports listed; the command notes whether
# the synthesizer runs while it does.
run() {
  printf '%s\n' "$1" > "$tmp/ports"
  rm -f "$tmp/synth-args" "$tmp/synth-running" "$tmp/seen"
  PATH="$bin:$PATH" VERDANTO_MIDI=alsa PULSE_SERVER="${pulse:-}" XDG_RUNTIME_DIR="$tmp/runtime" "$script" \
    sh -c "[ -e '$tmp/synth-running' ] && touch '$tmp/seen'; exit 3" 2>"$tmp/err"
}

# 1. Nothing but the through port and a second instance of the program: a
#    synthesizer on the sequencer, with a fixed name, for the command only;
#    the command's exit code comes back.
for ports in "$through" "$through
$own"; do
  run "$ports"
  code=$?
  [ "$code" -eq 3 ] || fail "the command's exit code came back as $code"
  if grep -q "no synthesizer to start" "$tmp/err"; then
    echo "no sound font installed: skipped"
    exit 77
  fi
  [ -e "$tmp/seen" ] || fail "no synthesizer ran with the command for: $ports ($(cat "$tmp/err"))"
  [ -e "$tmp/synth-running" ] && fail "the synthesizer outlived the command"
  args=$(cat "$tmp/synth-args" 2>/dev/null)
  for want in "-m alsa_seq" "midi.alsa_seq.id=verdanto" "-a alsa"; do
    [[ "$args" == *"$want"* ]] || fail "fluidsynth $args: no $want"
  done
done

# 2. A desktop sound server takes the synthesizer's sound.
pulse=unix:/nowhere run "$through"
[[ "$(cat "$tmp/synth-args" 2>/dev/null)" == *"-a pulseaudio"* ]] || fail "sound not sent to the sound server"

# 3. A device of the user's own: nothing started, nothing said.
run "$through
$device"
[ -e "$tmp/synth-args" ] && fail "a synthesizer started beside the user's device"
[ -s "$tmp/err" ] && fail "with-synth talked beside the user's device: $(cat "$tmp/err")"

# 4. A sequencer that misses one request is still there: the synthesizer starts.
touch "$tmp/miss-once"
run "$through"
[ -e "$tmp/seen" ] || fail "a missed listing was taken for no sequencer ($(cat "$tmp/err"))"

# 5. No sequencer answers: the command runs all the same, with a note.
touch "$tmp/no-sequencer"
run "$through"
code=$?
[ "$code" -eq 3 ] || fail "without a sequencer the command's exit code came back as $code"
[ -e "$tmp/synth-args" ] && fail "a synthesizer started without a sequencer"
grep -q "does not answer" "$tmp/err" || fail "no note without a sequencer: $(cat "$tmp/err")"

# 6. Neither back-end on the machine: the command runs, with a note.
if ! { : <>/dev/snd/seq; } 2>/dev/null; then
  out=$(env -u VERDANTO_MIDI JACK_DEFAULT_SERVER=verdanto-no-such-server "$script" sh -c 'echo ran; exit 4' 2>&1)
  code=$?
  [ "$code" -eq 4 ] || fail "with no back-end the command's exit code came back as $code"
  [[ "$out" == *"no JACK server"*ran* ]] || fail "with no back-end: $out"
fi

[ "$failures" -eq 0 ] && echo "with-synth on ALSA: all cases pass"
exit "$failures"
