#!/bin/bash
# `cmake --install` puts pixpower (with its manual page and bash completion) and the
# library in place, each runs or links from where it lands, and the library's pkg-config
# and CMake package files give what a program that registers the natives needs.
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zelolun-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" --component pixpower >/dev/null
cmake --install "$build" --prefix "$prefix" --component library >/dev/null
"$prefix/bin/pixpower" --help | grep -q "pixpower timeline" || { echo "installed pixpower --help failed"; exit 1; }
for f in lib/zelolun/libzelolun_jni.so lib/zelolun/liblog.so include/zelolun/com_zelo_lun_ExtBatteryStats.h \
         share/man/man1/pixpower.1 share/bash-completion/completions/pixpower lib/pkgconfig/zelolun_jni.pc \
         lib/cmake/Zelolun/ZelolunConfig.cmake; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
bash -n "$prefix/share/bash-completion/completions/pixpower"

# A program that registers the natives, built against the installed files both ways.
cat >"$scratch/registers.cpp" <<'CPP'
#include <com_zelo_lun_ExtBatteryStats.h>
int main(int argc, char**) { return argc > 5 ? android::register_com_zelo_lun_ExtBatteryStats(nullptr) : 0; }
CPP
# shellcheck disable=SC2046
g++ -o "$scratch/registers-pc" "$scratch/registers.cpp" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs zelolun_jni)
"$scratch/registers-pc"
mkdir -p "$scratch/consumer"
cat >"$scratch/consumer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.18)
project(consumer CXX)
find_package(Zelolun 1.0 REQUIRED)
add_executable(registers ../registers.cpp)
target_link_libraries(registers PRIVATE Zelolun::zelolun_jni)
CMAKE
cmake -S "$scratch/consumer" -B "$scratch/consumer/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer/build" >/dev/null
"$scratch/consumer/build/registers"
echo "installed: pixpower, its manual page and completion, and the library, linked through pkg-config and CMake"
