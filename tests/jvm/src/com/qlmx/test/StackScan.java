package com.qlmx.test;

/**
 * Copies of secrets in the calling thread's stack below its stack pointer, where the frames
 * of a native that returned lay, through tests/jvm/probes/stack_scan.c. A scan of all
 * memory ({@link MemoryScan}) cannot see them: its own calls overwrite that stretch first.
 *
 * <pre>
 *   StackScan.load();
 *   StackScan.watch(0, MemoryScan.of(secret).masked());   // before the code under test
 *   NativeUtils.buildEncodeKey(bundle);
 *   int copies = StackScan.copiesBelow(0);                  // the next call after it
 * </pre>
 */
public final class StackScan {
    /** Loads the probe named by the system property vemo.test.stackScan. */
    public static void load() {
        String path = System.getProperty("vemo.test.stackScan");
        if (path == null || path.isEmpty()) {
            throw new IllegalStateException("system property vemo.test.stackScan is not set; run the tests through ctest");
        }
        System.load(path);
    }

    /** The probe's path. */
    public static String library() {
        return System.getProperty("vemo.test.stackScan");
    }

    /** Looks for {@code masked} (bytes XOR 0xA5) in slot 0 to 3 from now on, on this thread. */
    public static native void watch(int slot, byte[] masked);

    /**
     * Copies of the bytes watched in {@code slot} below the caller's frame; -1 when the stack
     * is too small to look. Each look leaves what it looks at as it was, so the slots can be
     * looked at one after the other.
     */
    public static native int copiesBelow(int slot);

    private StackScan() {}
}
