package com.zelo.lun.test;

import com.zelo.lun.ExtBatteryStats;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;

/** The library in a real JVM. One scenario per run, named by the first argument. */
public final class ExtBatteryStatsJvmTest {
    private static int failures = 0;

    private static void check(boolean condition, String what) {
        if (!condition) {
            failures++;
            System.err.println("FAILED: " + what);
        }
    }

    private static void checkEquals(double actual, double expected, String what) {
        check(Double.compare(actual, expected) == 0, what + ": expected " + expected + ", got " + actual);
    }

    private static void checkEquals(Object actual, Object expected, String what) {
        check(expected.equals(actual), what + ": expected " + expected + ", got " + actual);
    }

    /** Loads the library by initialising the class. */
    private static void load() throws ClassNotFoundException {
        Class.forName("com.zelo.lun.ExtBatteryStats", true, ExtBatteryStatsJvmTest.class.getClassLoader());
    }

    private static void calibrationExample() {
        ExtBatteryStats.nativeSetParam(800, 39, 500, 40, 200, 220, 330);
    }

    private static void defaultCoefficients() {
        ExtBatteryStats.nativeSetParam(800, 39, 500, 40, 160, 200, 220);  // mix 0: the defaults
    }

    static void unconfigured() throws Exception {
        StandIn.startLogCapture();
        load();
        checkEquals(Arrays.asList(StandIn.capturedLog()), List.of(), "log after a successful load");
        checkEquals(ExtBatteryStats.nativeGetPixPower(), 0.0, "estimate before any configuration");
        calibrationExample();
        checkEquals(Arrays.asList(StandIn.capturedLog()), List.of(
                "3|ExtBatteryStats|samples[800],self[39.000000],white[500.000000],black[40.000000],"
                        + "red[200.000000],green[220.000000],blue[330.000000]\n",
                "3|ExtBatteryStats|sampling[800],self[39.000000],r[1130.000000],g[1250.000000],"
                        + "b[1910.000000],mix[170.000000]\n"), "configuration log");
        // No display and no framebuffer on an ordinary host.
        checkEquals(ExtBatteryStats.nativeGetPixPower(), 39.0, "estimate without a screen");
    }

    static void display(double level) throws Exception {
        load();
        StandIn.presentUniform(1080, 2340, 255, 255, 255);
        defaultCoefficients();
        final double expected = level == 255 ? 442.5 : 70.64705882352942;
        checkEquals(ExtBatteryStats.nativeGetPixPower(), expected, "white screen at level " + level);
        calibrationExample();
        StandIn.presentUniform(1080, 2340, 255, 0, 0);
        if (level == 255) {
            checkEquals(ExtBatteryStats.nativeGetPixPower(), 199.0, "red screen at level 255");
        }
        StandIn.removeDisplay();
        checkEquals(ExtBatteryStats.nativeGetPixPower(), 39.0, "no display");
        checkEquals(StandIn.liveDisplayHandles(), 0, "display handles left");
        checkEquals(StandIn.liveScreenshotClients(), 0, "screenshot clients left");
    }

    static void concurrent() throws Exception {
        StandIn.startLogCapture();  // keeps the configuration lines off stderr
        load();
        StandIn.presentUniform(720, 1280, 200, 100, 50);
        calibrationExample();
        final double a = ExtBatteryStats.nativeGetPixPower();
        ExtBatteryStats.nativeSetParam(400, 11, 900, 10, 300, 350, 420);
        final double b = ExtBatteryStats.nativeGetPixPower();
        check(a != b, "the two parameter sets give different estimates");

        final AtomicInteger writersLeft = new AtomicInteger(2);
        final AtomicInteger torn = new AtomicInteger();
        final AtomicInteger queries = new AtomicInteger();
        final List<Thread> threads = new ArrayList<>();
        for (int w = 0; w < 2; w++) {
            final int offset = w;
            threads.add(new Thread(() -> {
                for (int i = 0; i < 2000; i++) {
                    if ((i + offset) % 2 == 0) {
                        calibrationExample();
                    } else {
                        ExtBatteryStats.nativeSetParam(400, 11, 900, 10, 300, 350, 420);
                    }
                }
                writersLeft.decrementAndGet();
            }));
        }
        for (int r = 0; r < 4; r++) {
            threads.add(new Thread(() -> {
                do {
                    final double e = ExtBatteryStats.nativeGetPixPower();
                    queries.incrementAndGet();
                    if (e != a && e != b) torn.incrementAndGet();
                } while (writersLeft.get() > 0);
            }));
        }
        for (Thread t : threads) t.start();
        for (Thread t : threads) t.join();
        checkEquals(torn.get(), 0, "estimates from neither parameter set (of " + queries.get() + ")");
        StandIn.removeDisplay();
        checkEquals(StandIn.liveDisplayHandles(), 0, "display handles left");
    }

    static void missingNative() throws Exception {
        StandIn.startLogCapture();
        Throwable refused = null;
        try {
            load();
        } catch (LinkageError e) {
            refused = e;
        }
        check(refused != null, "the load is refused");
        if (refused != null) {
            check(String.valueOf(refused.getMessage()).contains("nativeSetParam"),
                    "the error names the missing native: " + refused);
        }
        checkEquals(Arrays.asList(StandIn.capturedLog()),
                List.of("6|null|jni ExtBatteryStats registration failure, status: -1"), "log of the refused load");
    }

    public static void main(String[] args) throws Exception {
        switch (args[0]) {
            case "unconfigured": unconfigured(); break;
            case "display": display(Double.parseDouble(args[1])); break;
            case "concurrent": concurrent(); break;
            case "missing-native": missingNative(); break;
            default: throw new IllegalArgumentException("unknown scenario " + args[0]);
        }
        System.out.println(args[0] + ": " + (failures == 0 ? "1 passed, 0 failed" : "0 passed, 1 failed"));
        System.exit(failures == 0 ? 0 : 1);
    }
}
