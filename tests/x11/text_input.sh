#!/usr/bin/env bash
# The wheel, the whole keyboard and typed text through the runtime, in an X window: xdotool turns
# the wheel, holds a key and types, and the probe prints what the runtime reads.
# Usage: text_input.sh BUILD_DIR
set -euo pipefail
probe="$(realpath "$1")/tests/x11_text_probe"
source "$(dirname "$0")/probe_output_helpers.bash"

(cd "$work" && exec "$probe" > "$work/out" 2>&1) &
pid=$!
wait_for '^client '
read -r _ left top < <(grep '^client ' "$work/out")
window=$(xdotool search --sync --onlyvisible --name '^text probe$' | head -n 1)
xdotool windowfocus --sync "$window" || true
xdotool mousemove $((left + 100)) $((top + 100))

# Three notches up, then one down.
for _ in 1 2 3; do xdotool click 4; done
wait_for '^wheel 3 0$'
xdotool click 5
wait_for '^wheel 2 0$'

# A key held like a person holds it.
xdotool keydown a
sleep 0.1
wait_for '^keystates 30$'
xdotool keyup a
wait_for '^keystates -$'

# Typed text, longer than the probe's buffer; text input runs all along, so the held 'a' above
# was typed too.
xdotool type --delay 30 'Hello, potato 42'
wait_for '^text aHello, potato 42$'

xdotool keydown Escape
sleep 0.1
xdotool keyup Escape
wait "$pid" || fail "probe ended with $?"
pid=""
echo "ok"
