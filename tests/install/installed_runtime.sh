#!/usr/bin/env bash
# The runtime as another game uses it: installed into a scratch prefix, examples/hello is built
# out of the tree with find_package(qr), a one-file program with the pkg-config line, and both
# run in a real window that the window manager's close request ends with status 0. Also: the
# version check, the Shift-JIS literals qr::qr gives (and a target that turns them off).
# Both libraries, both pkg-config lines, a C99 game, Shift-JIS sources, and clang's refusal.
# Usage: installed_runtime.sh BUILD_DIR   (needs DISPLAY, xdotool, cmake, pkg-config, clang)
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
for file in include/qr.h include/qr_resource.h "$libdir/libqr.a" "$libdir/libqr.so" "$libdir/pkgconfig/qr.pc" \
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

# One file and the pkg-config line, as the README gives it (the static library's dependencies
# with --static).
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
export LD_LIBRARY_PATH="$prefix/$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"  # for libqr.so
c++ $(pkg-config --cflags qr) "$(dirname "$0")/consumer/pkg_config_program.cpp" \
    $(pkg-config --libs --static qr) -o "$work/pkg_config_program" || fail "the pkg-config line does not build"
[ "$(pkg-config --modversion qr)" = "$(sed -n 's/^project(qr VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")" ] ||
  fail "qr.pc has another version than the project"
run_and_close "$work/pkg_config_program" 'ぽてまる試験'

# Both of the README's pkg-config lines, with a C99 program: the static library's and the
# shared one's.
c_game="$(dirname "$0")/consumer/c_game.c"
cc -std=c99 -pedantic -Wall -Wextra -Werror $(pkg-config --cflags qr) "$c_game" \
   -Wl,-Bstatic -lqr -Wl,-Bdynamic $(pkg-config --libs --static qr) -o "$work/c_static" ||
  fail "a C99 program does not build on libqr.a with the pkg-config line"
cc -std=c99 -pedantic -Wall -Wextra -Werror $(pkg-config --cflags qr) "$c_game" \
   $(pkg-config --libs qr) -o "$work/c_shared" || fail "a C99 program does not build on libqr.so with the pkg-config line"
readelf -d "$work/c_static" | grep -q 'NEEDED.*libqr\.so' && fail "the static build loads libqr.so"
readelf -d "$work/c_shared" | grep -q 'NEEDED.*libqr\.so' || fail "the shared build does not load libqr.so"
run_and_close "$work/c_static" 'ぽてまる試験'
run_and_close "$work/c_shared" 'ぽてまる試験'
[ "$(pkg-config --variable=cflags_cp932_sources qr)" = "-I$(pkg-config --variable=includedir qr) -finput-charset=CP932 -fexec-charset=CP932" ] ||
  fail "qr.pc lacks the flags for Shift-JIS sources"

# find_package(qr 3.2) is met; qr 4 is not. The literals from UTF-8 and from Shift-JIS sources:
# see consumer/literals.cpp. The C99 game through CMake, on either library.
cmake -S "$(dirname "$0")/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "find_package(qr 3.2) failed"; }
cmake --build "$work/consumer" >"$work/log" 2>&1 || { cat "$work/log"; fail "the literal encodings are not as asked"; }
readelf -d "$work/consumer/c_game" | grep -q 'NEEDED.*libqr\.so' && fail "qr::qr is not the static library"
run_and_close "$work/consumer/c_game" 'ぽてまる試験'
run_and_close "$work/consumer/c_game_shared" 'ぽてまる試験'

# clang: a target that asks for Shift-JIS literals stops the configuration with the two ways
# out; one that keeps UTF-8 strings builds.
if CC=clang CXX=clang++ cmake -S "$(dirname "$0")/clang_consumer" -B "$work/clang" \
     -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1; then
  fail "clang was let make a target that asks for Shift-JIS literals"
fi
for words in "clang_game" "SetStringEncoding(1)" "QR_CP932 OFF" "GCC"; do
  tr -s ' \n' ' ' <"$work/log" | grep -qF "$words" || { cat "$work/log"; fail "clang's message lacks: $words"; }
done
rm -rf "$work/clang"
CC=clang CXX=clang++ cmake -S "$(dirname "$0")/clang_consumer" -B "$work/clang" -DUTF8_STRINGS=ON \
  -DCMAKE_PREFIX_PATH="$prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "clang with UTF-8 strings does not configure"; }
cmake --build "$work/clang" >"$work/log" 2>&1 || { cat "$work/log"; fail "clang with UTF-8 strings does not build"; }
"$work/clang/game/clang_utf8_text" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "clang's UTF-8 text does not read as the same characters in Shift-JIS"; }
if cmake -S "$(dirname "$0")/consumer" -B "$work/consumer4" -DCMAKE_PREFIX_PATH="$prefix" -DQR_WANTED=4 \
     >"$work/log" 2>&1; then
  fail "find_package(qr 4) was met by $(pkg-config --modversion qr)"
fi
echo "installed runtime: hello and a pkg-config program built against the install and closed cleanly"
