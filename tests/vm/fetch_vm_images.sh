#!/bin/bash
# The install step of the kernel-driver tests: qemu, and Debian's kernel and busybox-static
# packages for each machine unpacked into the cache run_vm_test.sh boots from (once; kept
# in ~/.cache/zelolun-vm, or $ZELOLUN_VM_CACHE).
#   fetch_vm_images.sh ARCH...      (amd64, armhf)
set -uo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib.sh
cache=${ZELOLUN_VM_CACHE:-${XDG_CACHE_HOME:-${HOME:-/var/cache}/.cache}/zelolun-vm}
mkdir -p "$cache" || exit 1
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# The versioned kernel package the flavour's metapackage points at.
kernel_package() {
  apt-cache depends "linux-image-$1:$2" 2>/dev/null |
    awk '/Depends: linux-image-/ { sub(/:.*/, "", $2); print $2; exit }'
}

# unpack NAME ARCH PACKAGE...: downloads the packages once and unpacks them into
# $cache/NAME/root.
unpack() {
  local name=$1 package_arch=$2
  shift 2
  [ -f "$cache/$name/ready" ] && return 0
  rm -rf "${cache:?}/$name" && mkdir -p "$cache/$name/debs" "$cache/$name/root" || return 1
  for package in "$@"; do
    (cd "$cache/$name/debs" && apt-get download "$package:$package_arch" >/dev/null 2>&1) || return 1
  done
  for deb in "$cache/$name/debs"/*.deb; do dpkg-deb -x "$deb" "$cache/$name/root" || return 1; done
  touch "$cache/$name/ready"
}

exec 9>"$cache/lock"
flock 9
status=0
for arch in "$@"; do
  case $arch in
    amd64) flavour=amd64; qemu_pkg=qemu-system-x86 ;;
    # The bochs display's option ROM is seabios', which qemu-system-arm only recommends.
    armhf) flavour=armmp; qemu_pkg="qemu-system-arm seabios" ;;
    *) echo "unknown architecture $arch"; exit 2 ;;
  esac
  # shellcheck disable=SC2086
  ensure_packages $qemu_pkg || { echo "cannot install $qemu_pkg"; status=1; continue; }
  if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch" && $SUDO apt-get update -q >/dev/null 2>&1 ||
      { echo "cannot add the $arch package architecture"; status=1; continue; }
  fi
  if [ ! -f "$cache/kernel-$arch/ready" ]; then
    pkg=$(kernel_package "$flavour" "$arch")
    [ -n "$pkg" ] || { $SUDO apt-get update -q >/dev/null 2>&1; pkg=$(kernel_package "$flavour" "$arch"); }
    [ -n "$pkg" ] && unpack "kernel-$arch" "$arch" "$pkg" || { echo "cannot fetch a $flavour kernel for $arch"; status=1; continue; }
  fi
  unpack "busybox-$arch" "$arch" busybox-static || { echo "cannot fetch busybox-static for $arch"; status=1; }
done
# The host's own busybox packs the initramfs.
unpack busybox-amd64 amd64 busybox-static || { echo "cannot fetch the host's busybox-static"; status=1; }
exit $status
