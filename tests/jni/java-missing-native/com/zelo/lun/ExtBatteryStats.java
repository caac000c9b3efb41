package com.zelo.lun;

/** A class that lacks nativeSetParam: loading the library onto it must be refused. */
public final class ExtBatteryStats {
    static {
        System.loadLibrary("zelolun_jni");
    }

    private ExtBatteryStats() {}

    public static native double nativeGetPixPower();
}
