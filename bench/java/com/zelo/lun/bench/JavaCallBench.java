package com.zelo.lun.bench;

import com.zelo.lun.ExtBatteryStats;

/** Times nativeGetPixPower from Java: 10^6 calls after warm-up, printed as ns per call. */
public final class JavaCallBench {
    private JavaCallBench() {}

    public static void main(String[] args) {
        final int calls = args.length > 0 ? Integer.parseInt(args[0]) : 1_000_000;
        ExtBatteryStats.nativeSetParam(800, 39, 500, 40, 200, 220, 330);
        double sink = 0;
        for (int i = 0; i < 100_000; i++) sink += ExtBatteryStats.nativeGetPixPower();
        final long start = System.nanoTime();
        for (int i = 0; i < calls; i++) sink += ExtBatteryStats.nativeGetPixPower();
        final long elapsed = System.nanoTime() - start;
        System.out.printf("java_call_ns %.1f%n", (double) elapsed / calls);
        if (sink == 42) System.out.println();
    }
}
