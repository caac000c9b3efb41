#!/bin/bash
# The library's sources build with the compilers of an API 23 platform tree (GCC 4.9,
# clang 3.8) as well as with ours:
#  1. no #pragma, _Pragma, __attribute__, __builtin_, __has_* or [[attribute]] outside the
#     list below, each entry with the first GCC and clang that know it;
#  2. every source and header compiles as C++11 with -Wall -Wextra -Werror -Wpedantic
#     under each compiler named after the tree.
#   check_compiler_features.sh TOP [CXX...]
set -uo pipefail
top=$1
shift
folders=(jni query model device)

# feature (as written in the source)          first GCC   first clang
allowed='
__attribute__((visibility("default")))        4.0         3.0
'

status=0
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  location=${hit%%:*}:$(cut -d: -f2 <<<"$hit")
  text=$(cut -d: -f3- <<<"$hit")
  used=$(grep -oE '#[[:space:]]*pragma.*|_Pragma[[:space:]]*\(.*\)|__attribute__[[:space:]]*\(\(.*\)\)|__builtin_[A-Za-z0-9_]*|__has_[a-z_]*|\[\[[^]]*\]\]' <<<"$text")
  while IFS= read -r feature; do
    [ -n "$feature" ] || continue
    listed=0
    while read -r entry _; do
      [ -n "$entry" ] || continue
      [ "${feature#"$entry"}" != "$feature" ] && listed=1
    done <<<"$allowed"
    if [ "$listed" -eq 0 ]; then
      echo "$location: '$feature' is not known to be in GCC 4.9 and clang 3.8"
      status=1
    fi
  done <<<"$used"
done < <(cd "$top" && grep -rnE '#[[:space:]]*pragma|_Pragma|__attribute__|__builtin_|__has_[a-z_]+|\[\[' \
           --include='*.cpp' --include='*.h' "${folders[@]}" 2>/dev/null)

# The platform's jni.h, where this Debian release installs it.
jni_include=
for dir in /usr/include/android/nativehelper /usr/include/android; do
  [ -f "$dir/jni.h" ] && { jni_include=$dir; break; }
done
[ -n "$jni_include" ] || [ $# -eq 0 ] || { echo "no platform jni.h (android-libnativehelper-dev)"; exit 1; }

for cxx in "$@"; do
  for file in $(cd "$top" && find "${folders[@]}" -name '*.cpp' -o -name '*.h' 2>/dev/null | sort); do
    if ! out=$("$cxx" -x c++ -std=c++11 -Wall -Wextra -Werror -Wpedantic -fno-exceptions -fno-rtti \
                 -ffp-contract=off -fsyntax-only -I"$top" -isystem "$top/platform/include" \
                 -isystem "$jni_include" "$top/$file" 2>&1); then
      echo "$file does not compile as strict C++11 with $cxx:"
      echo "$out" | head -n 20
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "sources keep to GCC 4.9 and clang 3.8 features, and compile as C++11 with: $*"
exit $status
