#!/bin/bash
# `cmake --install` puts pixpower and the library in place, and `cpack -G DEB` makes a
# package of the tool that depends on what it links; both run from where they land.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelolun-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" --component pixpower >/dev/null
cmake --install "$build" --prefix "$scratch/prefix" --component library >/dev/null
"$scratch/prefix/bin/pixpower" --help | grep -q "pixpower timeline" || { echo "installed pixpower --help failed"; exit 1; }
for f in lib/zelolun/libzelolun_jni.so lib/zelolun/liblog.so include/zelolun/com_zelo_lun_ExtBatteryStats.h; do
  [ -f "$scratch/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
deb=$(ls "$scratch"/package/pixpower_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libavcodec libavformat libswscale libavutil libpng16 libplplot plplot-driver-cairo; do
  grep -q "$library" <<<"$depends" || { echo "the package does not depend on $library: $depends"; exit 1; }
done
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/pixpower" --version | grep -qx "pixpower [0-9.]*" || { echo "packaged pixpower --version failed"; exit 1; }
"$scratch/root/usr/bin/pixpower" --help >/dev/null
echo "installed and packaged: $(basename "$deb"), depends on $depends"
