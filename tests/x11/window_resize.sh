#!/usr/bin/env bash
# A window the user resizes, with no window manager in between (xdotool windowsize): the window
# keeps the size it was given, the frame is shown fitted into it between black bars (800 x 600
# in 1000 x 600) and the pointer maps through the same fit; a scale factor the program sets
# afterwards sizes the window again.
# Usage: window_resize.sh BUILD_DIR   (needs DISPLAY, xdotool)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
mode="window resized to 1000 x 600"
source "$(dirname "$0")/scale_probe_helpers.bash"

last_client() { grep '^client ' "$work/out" | tail -n 1; }

start_probe window 1
[ "$width" -eq 640 ] && [ "$height" -eq 480 ] || fail "client area ${width}x$height, wanted 640x480"
# Moved first so that the resized window stays on the screen, where its picture can be read.
xdotool windowmove "$window" 10 10
xdotool windowsize "$window" 1000 600
wait_for '^client -?[0-9]+ -?[0-9]+ 1000 600$'
sleep 1  # some frames later the window still has the size it was given
read -r _ left top width height < <(last_client)
[ "$width" -eq 1000 ] && [ "$height" -eq 600 ] || fail "the window went back to ${width}x$height"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" -eq 1000 ] && [ "$HEIGHT" -eq 600 ] || fail "the X window is ${WIDTH}x$HEIGHT"
# Scaled by 1.25, so smoothed: the picture within a tolerance almost everywhere, the bars black.
compare_until --scale 1.25 --at 100,0 --tolerance 48 --min 0.97 --bars ||
  fail "the frame is not shown at 800 x 600 between black bars"
xdotool mousemove $((left + 350)) $((top + 125))
wait_for '^mouse 200 100$'
xdotool mousemove $((left + 50)) $((top + 300))  # in the left bar: outside the screen
wait_for '^mouse -40 240$'
echo "ok ($mode)"

mode="scale 1.5 set after the resize"
echo 1.5 > "$work/scale"
wait_for '^client -?[0-9]+ -?[0-9]+ 960 720$'
compare_until --scale 1.5 --tolerance 48 --min 0.97 --bars ||
  fail "the frame does not fill the window sized by the factor"
stop_probe
echo "ok ($mode)"
