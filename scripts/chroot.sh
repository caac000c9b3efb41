# Debian chroots made with debootstrap from the archive this machine's apt already uses,
# for scripts/test-distro and scripts/package. Sourced; needs root. Everything mounted is
# unmounted on every path out (chroot_leave runs on EXIT).

# The machine's own Debian archive: the first deb line or URIs field of its apt sources
# that serves the main archive (not security updates).
debian_mirror() {
  {
    awk '$1 == "deb" { print $2 }' /etc/apt/sources.list 2>/dev/null || true
    awk '$1 == "URIs:" { print $2 }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
    awk '$1 == "deb" { print $2 }' /etc/apt/sources.list.d/*.list 2>/dev/null || true
  } | grep -v -e security | grep -i debian | head -n 1 || true
}

chroot_mounted=()
chroot_leave() {
  local i
  for ((i = ${#chroot_mounted[@]} - 1; i >= 0; i--)); do
    umount "${chroot_mounted[$i]}" 2>/dev/null || umount -l "${chroot_mounted[$i]}" 2>/dev/null || true
  done
  chroot_mounted=()
}
trap chroot_leave EXIT
trap 'exit 130' INT TERM

chroot_mount() {  # chroot_mount TARGET MOUNT-ARGUMENTS...
  local target=$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  chroot_mounted+=("$target")
}

# chroot_make RELEASE ROOT: a minbase system of RELEASE at ROOT, made once and kept.
chroot_make() {
  local release=$1 root=$2 archive
  case $release in *[!a-z0-9-]*) echo "not a release name: $release"; return 2 ;; esac
  [ "$(id -u)" -eq 0 ] || { echo "making a $release chroot needs root (debootstrap, mount, chroot)"; return 1; }
  ensure_packages debootstrap
  archive=$(debian_mirror)
  [ -n "$archive" ] || { echo "no Debian archive in this machine's apt sources"; return 1; }
  # Never remove a tree that still has something mounted in it (a /dev bound there).
  if grep -q " $root[/ ]" /proc/mounts; then
    echo "something is still mounted under $root; unmount it first"
    return 1
  fi
  if [ ! -f "$root/.zelolun-ready" ]; then
    echo "=== $release: debootstrap from $archive"
    rm -rf "$root"
    mkdir -p "$root"
    debootstrap --variant=minbase "$release" "$root" "$archive" >"$root.log" 2>&1 ||
      { tail -n 20 "$root.log"; return 1; }
    touch "$root/.zelolun-ready"
  fi
}

# chroot_enter ROOT: the mounts a build and its tests need. The chroot's root a mount
# point of its own, as a system's root is: tests that make a private mount namespace
# change its propagation, which needs one.
chroot_enter() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
  chroot_mount "$root" --bind "$root"
  chroot_mount "$root/proc" -t proc proc
  chroot_mount "$root/sys" -t sysfs sysfs
  chroot_mount "$root/dev" --bind /dev
  chroot_mount "$root/dev/pts" -t devpts devpts
  chroot_mount "$root/dev/shm" -t tmpfs tmpfs
  chroot_mount "$root/tmp" -t tmpfs tmpfs
}

# chroot_run ROOT SCRIPT: SCRIPT in bash inside ROOT with a clean environment (CI kept).
chroot_run() {
  chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    CI="${CI:-}" /bin/bash -c "$2"
}
