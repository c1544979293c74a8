#!/usr/bin/env bash
# Runs scripts/setup against stand-ins for apt and dpkg on PATH; never
# installs anything.
set -uo pipefail
setup="$1"
tmp=$(mktemp -d)
holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# apt-get, apt, sudo and debconf-set-selections only note that they were
# called (sudo runs the rest, so that the apt-get stand-in notes it too).
shadow="$tmp/bin"
mkdir -p "$shadow"
for tool in apt-get apt debconf-set-selections; do
  cat > "$shadow/$tool" <<STUB
#!/bin/sh
state=unlocked
[ -e "$tmp/locked" ] && state=locked
echo "$tool \$1 \$state" >> "$tmp/calls"
cat >/dev/null
STUB
  chmod +x "$shadow/$tool"
done
printf '#!/bin/sh\nexec "$@"\n' > "$shadow/sudo"
chmod +x "$shadow/sudo"
calls() { cat "$tmp/calls" 2>/dev/null; }

# 1. This machine is complete: --check finds nothing to install. As --check
#    asks dpkg for each name, a name no package has would fail it too.
out=$("$setup" --check 2>&1) || fail "--check on this machine wants to install: $out"

# 2. A second run on a complete machine calls no apt at all and says nothing.
rm -f "$tmp/calls"
out=$(PATH="$shadow:$PATH" "$setup" 2>&1) || fail "setup failed on a complete machine: $out"
[ -z "$(calls)" ] || fail "setup called apt on a complete machine: $(calls)"
[ -z "$out" ] || fail "setup talked on a complete machine: $out"

# From here dpkg knows no package at all: everything is missing.
missing="$tmp/missing"
mkdir -p "$missing"
cp "$shadow"/* "$missing/"
printf '#!/bin/sh\necho "dpkg-query: no packages found" >&2\nexit 1\n' > "$missing/dpkg-query"
chmod +x "$missing/dpkg-query"

# 3. --check reports what is missing, fails, and installs nothing.
rm -f "$tmp/calls"
if out=$(PATH="$missing:$PATH" "$setup" --check 2>&1); then fail "--check passed with packages missing"; fi
[[ "$out" == *"would install"*"qt6-base-dev"* ]] || fail "--check did not list the missing packages: $out"
[ -z "$(calls)" ] || fail "--check called apt: $(calls)"

# 4. Another package manager holds the lists' lock: update waits for it.
lock="$tmp/lists-lock"
: > "$lock"
hold_lock() {  # holds the lock, marking "locked", until "release" appears
  rm -f "$tmp/release"
  python3 - "$lock" "$tmp/locked" "$tmp/release" <<'PY' &
import fcntl, os, sys, time
f = open(sys.argv[1], "w")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
for _ in range(600):
    if os.path.exists(sys.argv[3]):
        break
    time.sleep(0.1)
os.remove(sys.argv[2])
PY
  holder=$!
  for _ in $(seq 50); do [ -e "$tmp/locked" ] && return; sleep 0.1; done
  fail "the lock holder did not start"
}
release_lock() { touch "$tmp/release"; wait "$holder"; holder=""; }
rm -f "$tmp/calls"
hold_lock
PATH="$missing:$PATH" SETUP_APT_LISTS_LOCK="$lock" "$setup" > "$tmp/out" 2>&1 &
setup_pid=$!
# Released once setup says it waits (or has gone on regardless).
for _ in $(seq 300); do
  grep -q "waiting" "$tmp/out" 2>/dev/null && break
  kill -0 "$setup_pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
release_lock
wait "$setup_pid" || fail "setup failed after waiting: $(cat "$tmp/out")"
grep -q "^apt-get .* locked$" "$tmp/calls" 2>/dev/null && fail "apt-get ran while the lists were locked: $(calls)"
grep -q "^apt-get update unlocked" "$tmp/calls" 2>/dev/null || fail "apt-get update did not run once the lock was free: $(calls)"

# 5. A lock that stays past the limit: setup gives up with a message and
#    runs no apt-get.
rm -f "$tmp/calls"
hold_lock
if out=$(PATH="$missing:$PATH" SETUP_APT_LISTS_LOCK="$lock" SETUP_LOCK_WAIT=1 "$setup" 2>&1); then
  fail "setup went on while the lists stayed locked"
fi
release_lock
[[ "$out" == *"still locked"* ]] || fail "no message about the lock: $out"
grep -q "^apt-get" "$tmp/calls" 2>/dev/null && fail "apt-get ran while the lists stayed locked: $(calls)"

[ "$failures" -eq 0 ] && echo "setup script: all cases pass"
exit "$failures"
