#!/bin/sh
# The JNI library exports exactly JNI_OnLoad and the registration function, and needs
# the four platform libraries by name, as a device build does.
set -eu
readelf=$1
library=$2

exported=$("$readelf" --dyn-syms -W "$library" |
  awk 'NR > 3 && $7 != "UND" && $5 != "LOCAL" && $8 != "" { print $8 }' | sed 's/@.*//' | sort)
expected=$(printf '%s\n' JNI_OnLoad _ZN7android37register_com_zelo_lun_ExtBatteryStatsEP7_JNIEnv | sort)
if [ "$exported" != "$expected" ]; then
  echo "exported symbols differ:"; echo "$exported"; exit 1
fi

needed=$("$readelf" -d -W "$library" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in libandroid_runtime.so libgui.so libutils.so liblog.so; do
  if ! printf '%s\n' "$needed" | grep -qx "$lib"; then
    echo "missing NEEDED $lib; has:"; echo "$needed"; exit 1
  fi
done
echo "exports and NEEDED entries as expected"
