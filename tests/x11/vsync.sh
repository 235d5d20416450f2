#!/usr/bin/env bash
# Vertical sync in a real X window, on the device and without it: with the wait (the default)
# 120 frames of a loop that paces itself by FlipScreen alone take about two seconds (the display's
# refresh, 60 Hz where it does not tell); with SetVerticalSyncWait(0) well under one.
# Usage: vsync.sh BUILD_DIR   (needs DISPLAY)
set -euo pipefail
build=$(cd "$1" && pwd)
probe="$build/tests/x11_vsync_probe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for path in device software; do
  for wait in wait nowait; do
    (cd "$work" && timeout 60 "$probe" "$wait" "$path" >"$work/out" 2>/dev/null) ||
      fail "$path, $wait: the probe did not run"
    expected=$([ "$wait" = wait ] && echo 1 || echo 0)
    grep -qx "vsync $expected" "$work/out" || fail "$path, $wait: GetVerticalSyncWait is not $expected"
    ms=$(sed -n 's/^frames 120 ms //p' "$work/out")
    [ -n "$ms" ] || fail "$path, $wait: no timing"
    # Generous bounds: a busy machine may be slower, never faster than the display.
    if [ "$wait" = wait ]; then
      [ "$ms" -ge 1500 ] && [ "$ms" -le 6000 ] || fail "$path with the wait: 120 frames took $ms ms"
    else
      [ "$ms" -lt 1000 ] || fail "$path without the wait: 120 frames took $ms ms"
    fi
    echo "ok ($path, $wait: $ms ms)"
  done
done
