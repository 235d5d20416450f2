#!/usr/bin/env bash
# The Debian package made by `cpack -G DEB`, unpacked with dpkg -x into a scratch root: the
# runtime, headers, CMake package, pkg-config file, tools and game under /usr, and a Depends
# field that names the Debian package of every library the game and the tools load.
# (Installing it for real with apt-get is left to a person on a fresh machine.)
# Usage: debian_package.sh BUILD_DIR   (needs cpack, dpkg)
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "cpack -G DEB failed"; }
debs=("$work"/out/qr_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single qr_*.deb in $(ls "$work/out")"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = qr ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture"

root="$work/root"
dpkg -x "$deb" "$root"
libdir=$(cd "$root/usr" && ls -d lib*/cmake/qr | sed 's|/cmake/qr||')
for file in include/qr.h include/qr_resource.h "$libdir/libqr.a" "$libdir/pkgconfig/qr.pc" \
            "$libdir/cmake/qr/qr-config.cmake" "$libdir/cmake/qr/qr-config-version.cmake" \
            "$libdir/cmake/qr/qr-targets.cmake" "$libdir/cmake/qr/resources.cmake" \
            "$libdir/cmake/qr/embed_resource.cmake" bin/qrimg bin/qrsnd bin/qrpack games/potemaru \
            share/games/potemaru/pote/taitol.png share/games/potemaru/pote/track012_manabinokuni.mp3 \
            share/applications/potemaru.desktop share/icons/hicolor/32x32/apps/potemaru.png \
            share/doc/qr/examples/sprites/main.cpp; do
  [ -e "$root/usr/$file" ] || fail "not in the package: /usr/$file"
done
for program in games/potemaru bin/qrimg bin/qrsnd bin/qrpack; do
  [ -x "$root/usr/$program" ] || fail "/usr/$program is not executable"
done
grep -q '^Exec=potemaru$' "$root/usr/share/applications/potemaru.desktop" || fail "desktop entry's Exec"
grep -q '^Icon=potemaru$' "$root/usr/share/applications/potemaru.desktop" || fail "desktop entry's Icon"

# The pkg-config file finds its prefix from where it lies: here, the scratch root's /usr.
includedir=$(PKG_CONFIG_PATH="$root/usr/$libdir/pkgconfig" pkg-config --variable=includedir qr)
[ "$(readlink -f "$includedir")" = "$root/usr/include" ] || fail "qr.pc's includedir is $includedir"

# Every library a program in the package loads directly comes from a package named in Depends.
depends=$(dpkg-deb -f "$deb" Depends)
depended() { tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$1"; }
for program in games/potemaru bin/qrimg bin/qrsnd bin/qrpack; do
  for soname in $(readelf -d "$root/usr/$program" | awk '/NEEDED/ { gsub(/[][]/, "", $5); print $5 }'); do
    # ldd names most libraries "soname => path", the dynamic loader by its path alone.
    path=$(ldd "$root/usr/$program" | awk -v name="$soname" '$1 == name { print $3 }
      $2 != "=>" && $1 ~ ("/" name "$") { print $1 }' | head -1)
    [ -n "$path" ] || fail "$soname of /usr/$program is not on this machine"
    owner=$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path" 2>/dev/null) ||
      fail "no Debian package ships $path"
    owner=${owner%%:*}
    depended "$owner" || fail "Depends lacks $owner (for $soname of /usr/$program): $depends"
  done
done
depended fonts-ipafont-gothic || fail "Depends lacks the Japanese font"
echo "debian package: $(basename "$deb") holds the install tree and depends on what it loads"
