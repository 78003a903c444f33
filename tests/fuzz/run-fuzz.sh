#!/usr/bin/env bash
# Runs one fuzz harness for a bounded time on a copy of its seed corpus (the seeds in the
# source tree stay as they are) and prints how many inputs it ran. A finding fails the run;
# its input is kept in build/fuzz/findings/ for the test that reproduces it.
#   run-fuzz.sh HARNESS SEED_DIR [SECONDS] [LIBFUZZER OPTIONS...]
set -euo pipefail
harness="$1"; seeds="$2"; seconds="${3:-20}"; shift 3 || shift $#
name="$(basename "$harness")"
work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/home"
cp -r "$seeds"/. "$work/corpus/" 2>/dev/null || true
findings="$(dirname "$harness")/findings/$name"
mkdir -p "$findings"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_STATE_HOME="$work/home/state"
export TMPDIR="$work" QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS
extra=()
# The settings harness opens a new file per input, and Qt keeps what it read of each for the
# process: leak checks after every input would only measure that cache.
case "$name" in fuzz_settings_store) extra+=(-detect_leaks=0) ;; esac
set +e
"$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$findings/" "${extra[@]}" "$@" "$work/corpus" > "$work/log" 2>&1
rc=$?
set -e
grep -E "^(#[0-9]+[[:space:]]+(INITED|DONE)|Done |stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==|SUMMARY|.*runtime error|.*deadly signal|Test unit written|artifact_prefix)" "$work/log" || true
[ "$rc" -eq 0 ] || tail -n 60 "$work/log"
exit "$rc"
