# Shared by the scripts that drive x11_scale_probe: sourced after `build`, `source_dir` and `mode`
# are set. Starts and stops the probe, waits for its lines and compares what its window shows.
probe="$build/tests/x11_scale_probe"
compare="$build/tests/x11_window_compare"
picture="$source_dir/game/pote/taitol.png"
work=$(mktemp -d)
pid=""
xvfb=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL ($mode): $*" >&2
  echo "--- probe output:" >&2
  cat "$work/out" >&2 || true
  exit 1
}

wait_for() {
  for _ in $(seq 100); do
    grep -qE "$1" "$work/out" && return 0
    sleep 0.1
  done
  fail "no line matching '$1'"
}

# Starts the probe with these arguments; sets window, left, top, width and height from its
# first client line.
start_probe() {
  rm -f "$work/quit"
  : > "$work/out"
  (cd "$work" && exec "$probe" "$picture" "$@" > "$work/out" 2>&1) &
  pid=$!
  wait_for '^client '
  # EXPECT_DEVICE (with QR_PROBE_DEVICE): the probe must draw and present that way.
  if [ -n "${EXPECT_DEVICE:-}" ]; then wait_for "^device $EXPECT_DEVICE\$"; fi
  window=$(xdotool search --sync --onlyvisible --name '^scale probe$' | head -n 1)
  read -r _ left top width height < <(grep '^client ' "$work/out")
}

stop_probe() {
  touch "$work/quit"
  wait "$pid" || fail "probe ended with $?"
  pid=""
}

# Polls the comparison until it passes (the first frames may still be on their way).
compare_until() {
  for _ in $(seq 30); do
    "$compare" "$window" "$picture" "$@" > /dev/null && return 0
    sleep 0.2
  done
  "$compare" "$window" "$picture" "$@" >&2 || true
  return 1
}

# Starts an X server of its own with this screen (WIDTHxHEIGHTxDEPTH) on a display number the
# server picks free itself, and points DISPLAY at it.
start_own_x_server() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3> "$work/display" 2> "$work/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n 1 "$work/display")"
}
