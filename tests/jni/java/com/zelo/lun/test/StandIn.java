package com.zelo.lun.test;

/** Controls of the host stand-ins, through a test-only JNI library. */
final class StandIn {
    static {
        System.loadLibrary("zelolun_testcontrols");
    }

    private StandIn() {}

    /** The built-in display exists and shows one colour everywhere. */
    static native void presentUniform(int width, int height, int red, int green, int blue);

    static native void removeDisplay();

    static native int liveDisplayHandles();

    static native int liveScreenshotClients();

    /** From now on every log line is kept (and stderr stays quiet). */
    static native void startLogCapture();

    /** The lines kept so far, each as "priority|tag|text", the tag "null" when none was given. */
    static native String[] capturedLog();
}
