#!/bin/bash
# The library's folders point one way: each includes only the folders below it,
#   jni/ -> query/ -> device/ -> model/
# so no folder includes one that includes it back.
#   check_layers.sh TOP
set -uo pipefail
top=$1
declare -A below=(
  [jni]="query device model"
  [query]="device model"
  [device]="model"
  [model]=""
)
status=0
for folder in "${!below[@]}"; do
  [ -d "$top/$folder" ] || continue
  while read -r file target; do
    [ -n "${below[$target]+x}" ] || continue            # not a library folder
    [ "$target" = "$folder" ] && continue
    if ! grep -qw "$target" <<<"${below[$folder]}"; then
      echo "$file: $folder/ includes $target/, which is not below it"
      status=1
    fi
  done < <(cd "$top" && grep -rE '#[[:space:]]*include[[:space:]]*"[^/"]+/' "$folder" |
             sed -E 's/^([^:]*):.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1 \2/' | sort -u)
done
[ "$status" -eq 0 ] && echo "jni/ -> query/ -> device/ -> model/: every include points down"
exit $status
