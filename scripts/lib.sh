# Shared by the scripts: installs the Debian packages a step needs, only when missing.

# ensure_packages PACKAGE... : installs those not yet installed (apt-get update once).
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  if [ -z "${ZELOLUN_APT_UPDATED:-}" ]; then
    "${sudo[@]}" apt-get update -q >/dev/null
    ZELOLUN_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}

# What building and testing the library needs, by names Debian 12 and 13 both have (the
# default JDK is 17 on one and 21 on the other).
BUILD_PACKAGES=(cmake make g++ clang binutils googletest default-jdk-headless android-libnativehelper-dev util-linux libpng-dev zlib1g-dev pkg-config libbenchmark-dev python3)
# pixpower's libraries: arguments, JSON, recordings (FFmpeg, with libx264 for the sample
# recording) and the plots (PLplot's cairo PNG driver); dpkg-dev and file for its Debian
# package's dependencies.
TOOL_PACKAGES=(dpkg-dev file libcli11-dev nlohmann-json3-dev libexpat1-dev libavformat-dev libavcodec-dev libswscale-dev libavutil-dev libplplot-dev plplot-driver-cairo)
ARM_PACKAGES=(g++-arm-linux-gnueabihf qemu-user)
FUZZ_PACKAGES=(clang libclang-rt-dev)

parallelism() { nproc 2>/dev/null || echo 2; }

# Copies the source tree into DEST: the files git tracks in a clone, or, from a tarball
# or any copy without git, every file but the build outputs.
copy_source() {
  local dest=$1
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$dest"
  else
    tar --exclude=./build --exclude='./build-*.log' -cf - . | tar -xf - -C "$dest"
  fi
}
