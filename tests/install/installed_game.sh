#!/usr/bin/env bash
# The installed game, started from another folder: it finds its installed data (the title
# picture is on screen), plays in $XDG_DATA_HOME/potemaru (made on first use, the high score read
# from save.save there) and writes nothing beside the installed data.
# Usage: installed_game.sh BUILD_DIR   (needs DISPLAY, xdotool)
set -euo pipefail
build=$(cd "$1" && pwd)
compare="$build/tests/x11_window_compare"
closer="$build/tests/x11_close_window"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; [ -z "$pid" ] || kill "$pid" 2>/dev/null; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir "$work/elsewhere"
export XDG_DATA_HOME="$work/xdg" HOME="$work/home"
title="$prefix/share/games/potemaru/pote/taitol.png"
touch "$work/installed"

# Starts the game from elsewhere, waits for the title picture, and prints the share of the
# window that matches it, the high score's corner included; closes it as a window manager does.
title_share() {
  (cd "$work/elsewhere" && exec "$prefix/games/potemaru") &
  pid=$!
  local window share=
  window=$(timeout 30 xdotool search --sync --pid "$pid" --name '.' | head -1) || fail "no window"
  for _ in $(seq 1 50); do
    if "$compare" "$window" "$title" --ignore 100,335,400,75 --min 0.9 >/dev/null; then
      sleep 0.3  # the text is drawn in the same frame; one more frame to be sure
      share=$("$compare" "$window" "$title" --ignore 100,335,400,75 --min 0 | grep -o '[0-9.]*' | head -1)
      break
    fi
    sleep 0.2
  done
  [ -n "$share" ] || fail "the title picture is not on screen: the installed data was not found"
  "$closer" "$window"
  timeout 20 tail --pid="$pid" -f /dev/null || fail "the game did not end after the close request"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "the game exited with $status, wanted 0"
  echo "$share"
}

first=$(title_share)
play="$XDG_DATA_HOME/potemaru"
[ -d "$play" ] || fail "$play was not made"
[ "$(readlink -f "$play/pote")" = "$(readlink -f "$prefix/share/games/potemaru/pote")" ] ||
  fail "$play/pote does not lead to the installed data"

# A high score kept there shows on the title: more digits cover more of the picture.
printf '\x3f\x42\x0f\x00' >"$play/save.save"  # 999999
second=$(title_share)
echo "title share: $first without a save, $second with one"
awk -v a="$first" -v b="$second" 'BEGIN { exit !(b < a) }' ||
  fail "the title did not change with save.save in $play ($first, then $second)"

[ -z "$(find "$prefix" -newer "$work/installed" -print -quit)" ] || fail "the game wrote into the install"
[ -z "$(ls -A "$work/elsewhere")" ] || fail "the game wrote into the folder it was started from"
echo "installed game: found its data from another folder, played in $play"
