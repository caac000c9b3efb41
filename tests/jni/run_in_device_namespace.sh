#!/bin/sh
# Runs a command in a private mount namespace whose sysfs backlight file holds the given
# level. Exits 77 (skipped) where no such namespace can be made (it needs root).
set -eu
level=$1
shift
unshare --mount true 2>/dev/null || { echo "no private mount namespace (needs root): skipped"; exit 77; }
exec unshare --mount sh -c '
  set -e
  mount --make-rprivate /
  mount -t tmpfs tmpfs /sys/class
  mkdir -p /sys/class/leds/lcd-backlight
  printf "%s\n" "$0" > /sys/class/leds/lcd-backlight/brightness
  exec "$@"' "$level" "$@"
