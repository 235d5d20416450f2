#!/usr/bin/env bash
# The runtime as another game uses it: installed into a scratch prefix, examples/hello is built
# out of the tree with find_package(qr), a one-file program with the pkg-config line, and both
# run in a real window that the window manager's close request ends with status 0. Also: the
# version check, the Shift-JIS literals qr::qr gives (and a target that turns them off).
# Usage: installed_runtime.sh BUILD_DIR   (needs DISPLAY, xdotool, cmake, pkg-config)
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
closer="$build/tests/x11_close_window"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(cd "$prefix" && ls -d lib*/cmake/qr | sed 's|/cmake/qr||')
for file in include/qr.h include/qr_resource.h "$libdir/libqr.a" "$libdir/pkgconfig/qr.pc" \
            "$libdir/cmake/qr/qr-config.cmake" "$libdir/cmake/qr/qr-config-version.cmake" \
            "$libdir/cmake/qr/qr-targets.cmake" "$libdir/cmake/qr/resources.cmake" \
            bin/qrimg bin/qrsnd bin/qrpack games/potemaru share/games/potemaru/pote/taitol.png \
            share/applications/potemaru.desktop share/icons/hicolor/32x32/apps/potemaru.png \
            share/doc/qr/examples/hello/main.cpp; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done

# Runs a program in a fresh folder until its window (title $2) shows, then closes it as a window
# manager does; it must end with status 0.
run_and_close() {
  local program=$1 title=$2 folder
  folder=$(mktemp -d -p "$work")
  (cd "$folder" && exec "$program") &
  pid=$!
  local window
  window=$(timeout 20 xdotool search --sync --pid "$pid" --name "^$title\$" | head -1) ||
    fail "$program: no window titled $title"
  "$closer" "$window"
  timeout 20 tail --pid="$pid" -f /dev/null || fail "$program did not end after the close request"
  local status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "$program exited with $status, wanted 0"
}

# examples/hello, out of the tree, exactly as a newcomer copies it.
cmake -S "$source_dir/examples/hello" -B "$work/hello" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "hello does not configure against the install"; }
cmake --build "$work/hello" >"$work/log" 2>&1 || { cat "$work/log"; fail "hello does not build against the install"; }
run_and_close "$work/hello/hello" hello

# One file and the pkg-config line (the installed library is static: --static adds its
# dependencies).
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
c++ $(pkg-config --cflags qr) "$(dirname "$0")/consumer/pkg_config_program.cpp" \
    $(pkg-config --libs --static qr) -o "$work/pkg_config_program" || fail "the pkg-config line does not build"
[ "$(pkg-config --modversion qr)" = "$(sed -n 's/^project(qr VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "qr.pc has another version than the project"
run_and_close "$work/pkg_config_program" 'ぽてまる試験'

# find_package(qr 3.2) is met; qr 4 is not. The literals: see consumer/literals.cpp.
cmake -S "$(dirname "$0")/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "find_package(qr 3.2) failed"; }
cmake --build "$work/consumer" >"$work/log" 2>&1 || { cat "$work/log"; fail "the literal encodings are not as asked"; }
if cmake -S "$(dirname "$0")/consumer" -B "$work/consumer4" -DCMAKE_PREFIX_PATH="$prefix" -DQR_WANTED=4 \
     >"$work/log" 2>&1; then
  fail "find_package(qr 4) was met by $(pkg-config --modversion qr)"
fi
echo "installed runtime: hello and a pkg-config program built against the install and closed cleanly"
