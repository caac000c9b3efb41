#!/bin/bash
# Folders point one way: each includes only the folders below it, so no folder includes
# one that includes it back.
#   library: jni/ -> query/ -> device/ -> model/
#   pixpower: main -> cli/ -> output/ -> plot/ -> records/ -> timeline/ -> panel/ -> calibration/ -> estimate/
#             -> convert/ -> input/ -> base/ (-> model/); sampling/ beside calibration/, on estimate/, under records/
#   sample generators: tools/samples/ -> pixpower's output/, plot/, records/, calibration/, input/, base/ (-> model/)
# A folder's own files are the ones directly in it; an include names a folder by the path
# before its file name.
#   check_layers.sh TOP
set -uo pipefail
top=$1
p=tools/pixpower
declare -A below=(
  [jni]="query device model"
  [query]="device model"
  [device]="model"
  [model]=""
  [$p]="$p/cli $p/output $p/plot $p/records $p/timeline $p/panel $p/calibration $p/sampling $p/estimate $p/convert $p/input $p/base model"
  [$p/cli]="$p/output $p/plot $p/records $p/timeline $p/panel $p/calibration $p/sampling $p/estimate $p/convert $p/input $p/base model"
  [$p/output]="$p/plot $p/records $p/timeline $p/panel $p/calibration $p/sampling $p/estimate $p/convert $p/input $p/base model"
  [$p/plot]="$p/records $p/timeline $p/panel $p/calibration $p/sampling $p/estimate $p/convert $p/input $p/base model"
  [$p/records]="$p/timeline $p/panel $p/calibration $p/sampling $p/estimate $p/convert $p/input $p/base model"
  [$p/timeline]="$p/panel $p/calibration $p/estimate $p/convert $p/input $p/base model"
  [$p/panel]="$p/calibration $p/estimate $p/convert $p/input $p/base model"
  [$p/calibration]="$p/estimate $p/convert $p/input $p/base model"
  [$p/sampling]="$p/estimate $p/convert $p/input $p/base model"
  [$p/estimate]="$p/convert $p/input $p/base model"
  [$p/convert]="$p/input $p/base model"
  [$p/input]="$p/base model"
  [$p/base]=""
  [tools/samples]="$p/output $p/plot $p/records $p/calibration $p/input $p/base model"
  [tools/studies]="$p/sampling $p/estimate $p/convert $p/input $p/base model"
)
status=0
for folder in $(printf '%s\n' "${!below[@]}" | sort); do
  [ -d "$top/$folder" ] || continue
  while read -r file target; do
    [ -n "${below[$target]+x}" ] || continue            # not a layered folder
    [ "$target" = "$folder" ] && continue
    if ! grep -qw -- "$target" <<<"${below[$folder]}"; then
      echo "$file: $folder/ includes $target/, which is not below it"
      status=1
    fi
  done < <(cd "$top" && find "$folder" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
             xargs -0 -r grep -HE '#[[:space:]]*include[[:space:]]*"[^"]+/[^"/]+"' |
             sed -E 's/^([^:]*):.*#[[:space:]]*include[[:space:]]*"(([^"]*)\/)[^"/]+".*/\1 \3/' | sort -u)
done
[ "$status" -eq 0 ] && echo "every include points down: jni/ -> query/ -> device/ -> model/; pixpower cli/ -> output/ -> plot/ -> records/ -> timeline/ -> panel/ -> calibration/ | sampling/ -> estimate/ -> convert/ -> input/ -> base/"
exit $status
