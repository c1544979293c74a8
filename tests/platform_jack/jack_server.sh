#!/bin/sh
# Starts or stops the JACK server (dummy driver, no sound hardware) that the
# JACK tests talk to:  jack_server.sh start|stop NAME STATE_DIR
set -u
action=$1
name=$2
dir=$3
pidfile="$dir/jackd-$name.pid"
log="$dir/jackd-$name.log"

# The server we started, if its pid still names a jackd.
our_pid() {
    [ -f "$pidfile" ] || return 1
    pid=$(cat "$pidfile")
    [ -n "$pid" ] && [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = "jackd" ] || return 1
    echo "$pid"
}

stop_server() {
    if pid=$(our_pid); then
        kill "$pid" 2>/dev/null
        i=0
        while [ $i -lt 50 ] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; i=$((i + 1)); done
        kill -9 "$pid" 2>/dev/null
    fi
    rm -f "$pidfile"
}

case "$action" in
start)
    mkdir -p "$dir"
    stop_server  # one left over from an interrupted run
    # Synchronous mode: the server waits for every client before the next
    # cycle, so a client thread that runs late (the server is not real-time
    # here) still sees the clock of the cycle it is processing.
    jackd -S -n "$name" -r -d dummy -r 48000 -p 256 </dev/null >"$log" 2>&1 &
    echo $! >"$pidfile"
    i=0
    while [ $i -lt 100 ]; do
        if JACK_DEFAULT_SERVER="$name" JACK_NO_START_SERVER=1 timeout 2 jack_lsp >/dev/null 2>&1; then
            exit 0
        fi
        if ! our_pid >/dev/null; then
            echo "jackd did not start:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "jackd did not answer within 10 s:" >&2
    cat "$log" >&2
    stop_server
    exit 1
    ;;
stop)
    stop_server
    exit 0
    ;;
*)
    echo "usage: $0 start|stop NAME STATE_DIR" >&2
    exit 2
    ;;
esac
