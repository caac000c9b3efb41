#!/bin/sh
# Android.mk builds the same sources as the CMake library.
set -eu
mk=$1
cmake_list=$2
from_mk=$(sed -n '/^LOCAL_SRC_FILES/,/^[^ \t]/p' "$mk" | tr ' \t\\' '\n\n\n' |
  grep -E '\.cpp$' | sort)
from_cmake=$(grep -E '\.cpp$' "$cmake_list" | sort)
if [ "$from_mk" != "$from_cmake" ]; then
  echo "Android.mk sources differ from the CMake library's"
  echo "Android.mk:"; echo "$from_mk"; echo "CMake:"; echo "$from_cmake"
  exit 1
fi
echo "Android.mk lists the library's $(printf '%s\n' "$from_mk" | wc -l) sources"
