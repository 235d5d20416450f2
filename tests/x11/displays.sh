#!/usr/bin/env bash
# Where a game may start: not at all without a display (RuntimeInit fails and says so on the
# terminal), once per display session (a copy on a second display starts beside the first; a
# second copy on the same display is refused unless the game allows several copies).
# Usage: displays.sh BUILD_DIR   (needs DISPLAY, Xvfb, xdotool)
set -euo pipefail
build=$(cd "$1" && pwd)
probe="$build/tests/x11_instance_probe"
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the probe (bounded in time) in a fresh folder: run_probe [ENV-ARGUMENT...] -- [PROBE-ARGUMENT...].
# Prints its exit status and the folder.
run_probe() {
  local folder status=0 environment=()
  while [ "$1" != -- ]; do environment+=("$1"); shift; done
  shift
  folder=$(mktemp -d -p "$work")
  (cd "$folder" && exec env "${environment[@]}" timeout 30 "$probe" "$@") >"$folder/out" 2>"$folder/err" ||
    status=$?
  echo "$status $folder"
}

# No display: a failed start, a line on standard error and in the log, within a few seconds.
read -r status folder < <(run_probe -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER --)
[ "$status" = 1 ] || fail "without a display the probe exited with $status, wanted 1"
grep -q "ディスプレイが開けません" "$folder/err" || fail "nothing on standard error: $(cat "$folder/err")"
iconv -f CP932 -t UTF-8 "$folder/Log.txt" | grep -q "ディスプレイが開けません" || fail "nothing in the log"

# The first copy on this display holds its window.
first=$(mktemp -d -p "$work")
(cd "$first" && exec "$probe" --hold) >"$first/out" 2>&1 &
pids+=($!)
timeout 20 xdotool search --sync --pid "${pids[0]}" --name '^instance probe$' >/dev/null ||
  fail "the first copy shows no window"

# A second copy on the same display is refused; with the setting it starts.
read -r status folder < <(run_probe --)
[ "$status" = 1 ] || fail "a second copy on the same display exited with $status, wanted 1"
iconv -f CP932 -t UTF-8 "$folder/Log.txt" | grep -q "二重起動されています、ソフトを終了します" ||
  fail "the second copy's log lacks the refusal"
# The screen number is not another session.
read -r status folder < <(run_probe DISPLAY="${DISPLAY%.*}.0" --)
[ "$status" = 1 ] || fail "a second copy on ${DISPLAY%.*}.0 exited with $status, wanted 1"
read -r status folder < <(run_probe -- --allow)
[ "$status" = 0 ] || fail "a second copy with SetMultipleInstancesAllowed(1) exited with $status"

# A second display of its own: the same game starts there while the first copy still runs.
exec 3>"$work/display_number"
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display_number" ] && break; sleep 0.1; done
number=$(tr -d '[:space:]' <"$work/display_number")
[ -n "$number" ] || fail "the second X server did not start"
read -r status folder < <(run_probe DISPLAY=":$number" --)
[ "$status" = 0 ] || fail "a copy on display :$number exited with $status: $(cat "$folder/err")"
kill -0 "${pids[0]}" 2>/dev/null || fail "the first copy ended meanwhile"
echo "displays: none refused with a message, one copy per display, several when allowed"
