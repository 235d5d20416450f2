# Shared by the scripts that read what a probe prints: the work folder and its clean-up, a failure
# that shows the probe's output, and waiting for a line of it. Sourcing scripts set `probe` first,
# start the probe with its output in "$work/out" and keep its process in `pid`; `fail_context`,
# when set, names the run in failures.
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL${fail_context:+ ($fail_context)}: $*" >&2
  echo "--- probe output:" >&2
  cat "$work/out" >&2 || true
  exit 1
}

# Waits up to 10 s for a line of the probe's output that matches, after the line matched last.
seen=0
wait_for() {
  local found
  for _ in $(seq 100); do
    found=$(tail -n +$((seen + 1)) "$work/out" | { grep -nE "$1" || true; } | head -n 1 | cut -d: -f1)
    if [ -n "$found" ]; then
      seen=$((seen + found))
      return 0
    fi
    sleep 0.1
  done
  fail "no line matching '$1' after line $seen"
}
