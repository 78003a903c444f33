#!/usr/bin/env bash
# Runs one test program in a sealed environment: its own HOME and XDG folders (so settings
# never leak between tests or into the user's), UTC, the offscreen platform, and a private
# session bus with an unlocked keyring so the token sealing talks to a real Secret Service.
set -euo pipefail
prog="$1"; shift
sandbox=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-test.XXXXXX")
# On the way out, whatever the test started and left running (the keyring daemon forks
# itself away from the session bus; a stand-in of a test that crashed) is ended: every process
# that carries this run's sandbox in its environment.
cleanup() {
  local pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$pid" = "$$" ] && continue
    if grep -qzxF "TAVREL_TEST_SANDBOX=$sandbox" "$proc/environ" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
    fi
  done
  rm -rf "$sandbox"
}
trap cleanup EXIT
mkdir -p "$sandbox"/{home,config,data,state,cache,runtime}
chmod 700 "$sandbox/runtime"
export HOME="$sandbox/home" XDG_CONFIG_HOME="$sandbox/config" XDG_DATA_HOME="$sandbox/data"
export XDG_STATE_HOME="$sandbox/state" XDG_CACHE_HOME="$sandbox/cache" XDG_RUNTIME_DIR="$sandbox/runtime"
export TZ=UTC QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
export TAVREL_TEST_SANDBOX="$sandbox"
unset TERMINAL_API_URL TERMINAL_UPDATE_URL LOCALAPPDATA DBUS_SESSION_BUS_ADDRESS

if [ "${TAVREL_NO_KEYRING:-}" != "1" ] && command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null; then
  export TAVREL_KEYRING_PW="$(head -c 18 /dev/urandom | base64)"
  # Not exec'd: the sandbox is removed on the way out (an exec would skip the trap).
  status=0
  dbus-run-session -- sh -c 'printf %s "$TAVREL_KEYRING_PW" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; unset TAVREL_KEYRING_PW; exec "$@"' sh "$prog" "$@" 2>&1 || status=$?
  exit "$status"
fi
status=0
"$prog" "$@" || status=$?
exit "$status"
