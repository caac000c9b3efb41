package com.zelo.lun;

/** The caller's class as far as the library sees it: it loads the library and declares both natives. */
public final class ExtBatteryStats {
    static {
        System.loadLibrary("zelolun_jni");
    }

    private ExtBatteryStats() {}

    public static native double nativeGetPixPower();

    public static native void nativeSetParam(
            int samples, double self, double white, double black, double red, double green, double blue);
}
