#!/usr/bin/env bash
# The runtime on an X screen of depth 16, an X server of its own: it starts, the desktop reads
# 16 bits, a 16-bit program's window shows the frame (within what 16 bits can hold), and in full
# screen the 16-bit frames are presented as they are, doubled between black bars, with the
# pointer mapped. A 32-bit program runs there too, its frames converted when presented.
# Usage: depth16.sh BUILD_DIR   (needs Xvfb, xdotool)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mode="depth 16"
source "$(dirname "$0")/scale_probe_helpers.bash"
start_own_x_server 1280x1024x16

# 5 or 6 bits a channel: a pixel may differ from the 8-bit picture by up to 8.
tolerance=8

mode="16-bit window on depth 16"
start_probe window 1 16
grep -qx 'desktop 1280 1024 16' "$work/out" || fail "the desktop does not read 1280 x 1024 at 16 bits"
grep -qx 'screen 16' "$work/out" || fail "the draw screen is not 16-bit"
grep -qx 'back buffer R5G6B5' "$work/out" || fail "the frames are not R5G6B5"
[ "$width" -eq 640 ] && [ "$height" -eq 480 ] || fail "client area ${width}x$height, wanted 640x480"
compare_until --tolerance "$tolerance" || fail "the window does not show the frame"
xdotool mousemove $((left + 100)) $((top + 50))
wait_for '^mouse 100 50$'
stop_probe
echo "ok ($mode)"

mode="16-bit full screen on depth 16"
start_probe fullscreen 16
grep -qx 'back buffer R5G6B5' "$work/out" || fail "full screen does not present 16-bit frames"
[ "$width" -eq 1280 ] && [ "$height" -eq 1024 ] || fail "full screen is ${width}x$height"
compare_until --scale 2 --at 0,32 --tolerance "$tolerance" --bars ||
  fail "the frame is not shown doubled between black bars"
xdotool mousemove 640 512
wait_for '^mouse 320 240$'
stop_probe
echo "ok ($mode)"

mode="32-bit full screen on depth 16"
start_probe fullscreen 32
grep -qx 'back buffer X8R8G8B8' "$work/out" || fail "the 32-bit program did not get 32-bit frames"
compare_until --scale 2 --at 0,32 --tolerance "$tolerance" --bars ||
  fail "the frame is not shown doubled between black bars"
stop_probe
echo "ok ($mode)"
