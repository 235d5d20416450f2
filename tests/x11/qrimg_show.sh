#!/usr/bin/env bash
# qrimg show in a real X window: the picture on screen, through the device and through the
# software renderer (over a checkerboard where it is transparent), and Escape ends it with
# status 0.
# Usage: qrimg_show.sh BUILD_DIR   (needs DISPLAY, xdotool)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
qrimg="$build/tools/qrimg"
compare="$build/tests/x11_window_compare"
work=$(mktemp -d)
pid=
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# show_until_escape [OPTIONS...] FILE: the window shows FILE, and Escape held as a person holds
# it ends the program with status 0.
show_until_escape() {
  local file=${!#}
  "$qrimg" show "$@" &
  pid=$!
  local window ok=0 status=0
  window=$(timeout 30 xdotool search --sync --pid "$pid" --name '.' | head -1) || fail "no window ($*)"
  for _ in $(seq 1 50); do
    if "$compare" "$window" "$file" >/dev/null; then ok=1; break; fi
    sleep 0.2
  done
  [ "$ok" = 1 ] || { "$compare" "$window" "$file" || true; fail "the picture is not shown ($*)"; }
  xdotool keydown --window "$window" Escape
  sleep 0.1
  xdotool keyup --window "$window" Escape 2>/dev/null || true
  timeout 20 tail --pid="$pid" -f /dev/null || fail "qrimg did not end on Escape ($*)"
  wait "$pid" || status=$?
  [ "$status" = 0 ] || fail "qrimg exited with $status ($*)"
}

cp "$source_dir/game/pote/ki.png" "$work/field.png"
show_until_escape "$work/field.png"
# The same picture drawn without the graphics device, by the software renderer.
show_until_escape --software "$work/field.png"

# A sprite with transparency: the checkerboard shows around it.
"$qrimg" show --transparent "$source_dir/game/pote/pote.png" &
pid=$!
window=$(timeout 30 xdotool search --sync --pid "$pid" --name '.' | head -1) || fail "no window"
sleep 1
"$compare" "$window" "$source_dir/game/pote/pote.png" --min 0.99 >/dev/null && fail "no checkerboard behind the picture"
kill "$pid"
echo "qrimg show: picture shown with and without the device, Escape ended it"
