#!/bin/bash
# Boots a Debian kernel under qemu-system with a tiny initramfs around the framebuffer
# guest program, and turns the guest's verdict into an exit status: 0 passed, 1 failed,
# 77 skipped (qemu or the kernel images are not here; under CI that is a failure).
#
#   run_vm_test.sh MACHINE GUEST [--expect-failure]
#
# MACHINE: x86_64-vesafb32, x86_64-vesafb24 (vesafb at 1024x768) or armhf-bochs (virt
# with the bochs DRM framebuffer). --expect-failure asks the guest to hold a deliberately
# wrong expectation, and passes only when the guest then reports failure.
set -uo pipefail
machine=$1
guest=$2
expect_failure=${3:-}

[ -x "$guest" ] || { echo "no guest program at $guest"; exit 1; }

cache=${ZELOLUN_VM_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/cache}/.cache}/zelolun-vm}
# What the boot needs is fetched by the install step (tests/vm/fetch_vm_images.sh, which
# scripts/test runs), never here. Where it is missing the test is skipped, except under CI,
# where a missing kernel image is a failure.
missing() {
  if [ "${CI:-}" = true ]; then echo "missing under CI: $*"; exit 1; fi
  echo "skipped: $*"
  exit 77
}

case $machine in
  x86_64-*) arch=amd64; qemu=qemu-system-x86_64 ;;
  armhf-*) arch=armhf; qemu=qemu-system-arm ;;
  *) echo "unknown machine $machine"; exit 2 ;;
esac
command -v "$qemu" >/dev/null || missing "no $qemu (run tests/vm/fetch_vm_images.sh)"

root=$cache/kernel-$arch/root
guest_busybox=$cache/busybox-$arch/root/bin/busybox
host_busybox=$cache/busybox-amd64/root/bin/busybox
kernel=$(ls "$root"/boot/vmlinuz-* 2>/dev/null | head -n 1)
[ -x "$host_busybox" ] && [ -x "$guest_busybox" ] && [ -f "$kernel" ] ||
  missing "no kernel or busybox for $arch in $cache (run tests/vm/fetch_vm_images.sh)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
initramfs=$work/initramfs
mkdir -p "$initramfs/bin" "$initramfs/modules"
cp "$guest_busybox" "$initramfs/bin/busybox"
cp "$guest" "$initramfs/zelolun-vm-test"
modules=""
if [ "$machine" = armhf-bochs ]; then
  # The bochs DRM driver and what it needs, in load order.
  for m in drm drm_kms_helper ttm drm_ttm_helper drm_vram_helper bochs; do
    ko=$(find "$root/lib/modules" -name "$m.ko" | head -n 1)
    [ -n "$ko" ] || { echo "module $m missing from the kernel package"; exit 1; }
    cp "$ko" "$initramfs/modules/"
    modules="$modules $m"
  done
fi
cat >"$initramfs/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
mkdir -p /proc /sys /dev /tmp
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
for m in $modules; do insmod /modules/\$m.ko || echo "zelolun-vm: insmod \$m failed"; done
n=0
while [ ! -e /dev/fb0 ] && [ \$n -lt 200 ]; do sleep 0.1; n=\$((n + 1)); done
# Keep the console cursor off the screen under test.
for v in /sys/class/vtconsole/vtcon*; do
  grep -q "frame buffer" \$v/name 2>/dev/null && echo 0 > \$v/bind
done
mkdir -p /dev/graphics
ln -s /dev/fb0 /dev/graphics/fb0
if [ -d /sys/class/leds ]; then mount -t tmpfs tmpfs /sys/class/leds; else mount -t tmpfs tmpfs /sys/class; mkdir -p /sys/class/leds; fi
mkdir -p /sys/class/leds/lcd-backlight
args=
grep -q zelolun.wrong /proc/cmdline && args=--wrong-expectation
/zelolun-vm-test \$args
echo "zelolun-vm: guest exit \$?"
poweroff -f
INIT
chmod +x "$initramfs/init" "$initramfs/bin/busybox" "$initramfs/zelolun-vm-test"
(cd "$initramfs" && find . | "$host_busybox" cpio -o -H newc 2>/dev/null | gzip -1 >"$work/initramfs.gz") ||
  { echo "cannot pack the initramfs"; exit 1; }

extra=
[ "$expect_failure" = --expect-failure ] && extra=zelolun.wrong
case $machine in
  x86_64-vesafb32) mode=0x344 ;;
  x86_64-vesafb24) mode=0x318 ;;
esac
log=$work/console.log
case $machine in
  x86_64-*)
    timeout 300 "$qemu" -accel tcg -m 512 -vga std -nic none -display none -monitor none -serial stdio -no-reboot \
      -kernel "$kernel" -initrd "$work/initramfs.gz" \
      -append "console=ttyS0 vga=$mode panic=-1 quiet loglevel=3 $extra" </dev/null >"$log" 2>&1 ;;
  armhf-bochs)
    timeout 300 "$qemu" -accel tcg -M virt,highmem=off -cpu cortex-a15 -m 512 -device bochs-display -nic none \
      -display none -monitor none -serial stdio -no-reboot \
      -kernel "$kernel" -initrd "$work/initramfs.gz" \
      -append "console=ttyAMA0 panic=-1 quiet loglevel=3 $extra" </dev/null >"$log" 2>&1 ;;
esac
grep -a 'zelolun-vm:' "$log" | tr -d '\r'

if grep -aq 'zelolun-vm: PASS' "$log"; then verdict=pass
elif grep -aq 'zelolun-vm: FAIL' "$log"; then verdict=fail
else
  echo "no verdict from the guest; the console's end:"
  tail -n 30 "$log" | tr -d '\r'
  exit 1
fi
if [ "$expect_failure" = --expect-failure ]; then
  [ "$verdict" = fail ] && { echo "the wrong expectation failed, as it must"; exit 0; }
  echo "a deliberately wrong expectation passed"; exit 1
fi
[ "$verdict" = pass ]
