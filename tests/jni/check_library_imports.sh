#!/bin/sh
# Every platform symbol the JNI library imports (namespace android, or liblog's) is one an
# API 23 device exports and the library is meant to use. An import outside the list would
# leave the library unloadable on such a device.
#   check_library_imports.sh READELF LIBRARY      the library's own undefined symbols
#   check_library_imports.sh --list FILE          a recorded list, one symbol a line
set -eu
if [ "$1" = --list ]; then
  imports=$(cat "$2")
else
  imports=$("$1" --dyn-syms -W "$2" | awk 'NR > 3 && $7 == "UND" && $8 != "" { print $8 }' | sed 's/@.*//')
fi

allowed='
_ZN7android14AndroidRuntime21registerNativeMethodsEP7_JNIEnvPKcPK15JNINativeMethodi
_ZN7android21SurfaceComposerClient17getBuiltInDisplayEi
_ZN7android16ScreenshotClientC1Ev
_ZN7android16ScreenshotClientD1Ev
_ZN7android16ScreenshotClient6updateERKNS_2spINS_7IBinderEEENS_4RectEb
_ZNK7android16ScreenshotClient9getPixelsEv
_ZNK7android16ScreenshotClient8getWidthEv
_ZNK7android16ScreenshotClient9getHeightEv
_ZNK7android7RefBase9incStrongEPKv
_ZNK7android7RefBase9decStrongEPKv
__android_log_print
'
# In order: AndroidRuntime::registerNativeMethods(_JNIEnv*, const char*, const JNINativeMethod*, int);
# SurfaceComposerClient::getBuiltInDisplay(int); ScreenshotClient::ScreenshotClient();
# ScreenshotClient::~ScreenshotClient(); ScreenshotClient::update(const sp<IBinder>&, Rect, bool);
# ScreenshotClient::getPixels() const; getWidth() const; getHeight() const;
# RefBase::incStrong(const void*) const; RefBase::decStrong(const void*) const;
# liblog's __android_log_print(int, const char*, const char*, ...).

status=0
for symbol in $(printf '%s\n' "$imports" | grep -E '^_Z(T[VISTC])?N?K?7android|^_*android_log' | sort -u); do
  if ! printf '%s\n' "$allowed" | grep -qxF "$symbol"; then
    echo "unlisted import: $symbol"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "platform imports are all API 23 symbols the library is meant to use"
exit $status
