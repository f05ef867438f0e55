package com.qlmx.test;

/**
 * Faults injected into the library's calls, through tests/jvm/fault_injection: JNI calls
 * that fail (fault_jni.cpp, loaded here) and allocations that fail (fault_alloc.c,
 * preloaded into the JVM where the sanitizers leave malloc free). Only calls that the
 * library itself makes count; a test arms a kind and a k, calls one native or export,
 * and disarms.
 *
 * <pre>
 *   FaultInjection.load();
 *   FaultInjection.arm(Kind.JNI_WITH_EXCEPTION, 3);
 *   ... one call ...
 *   FaultInjection.Window w = FaultInjection.disarm();   // did it reach the 3rd point?
 * </pre>
 */
public final class FaultInjection {
    /** What fails: the k-th failure point of the kind. */
    public enum Kind {
        /** Nothing fails; the window only checks that what is taken is given back. */
        NONE,
        /** The k-th JNI call that can fail fails as the JNI specification allows, its exception pending. */
        JNI_WITH_EXCEPTION,
        /** The k-th Get*Chars, Get*Elements, Get*Critical or MonitorEnter fails with nothing pending. */
        JNI_NOTHING_PENDING,
        /** The library's k-th allocation fails. */
        ALLOCATION_AT,
        /** The library's k-th allocation and every later one fail. */
        ALLOCATION_FROM;

        public boolean allocates() {
            return this == ALLOCATION_AT || this == ALLOCATION_FROM;
        }
    }

    /** What one armed window saw. */
    public record Window(long pointsReached, long notGivenBack) {
        public boolean reached(int k) {
            return pointsReached >= k;
        }
    }

    /** The injector's path, a system property set by the test command. */
    public static String jniLibrary() {
        return TestPaths.required("vemo.test.faultJni");
    }

    /** The allocation shim's path, for {@link ChildJvm.Builder#preload}. */
    public static String allocationLibrary() {
        return TestPaths.required("vemo.test.faultAlloc");
    }

    /**
     * Loads the injector after the library. True when allocation faults are there too
     * (the allocation shim preloaded).
     */
    public static boolean load() {
        System.loadLibrary("vemoCpp");
        System.load(jniLibrary());
        return start();
    }

    public static void arm(Kind kind, int k) {
        arm(kind.ordinal(), k);
    }

    public static Window disarm() {
        long[] seen = disarmWindow();
        return new Window(seen[0], seen[1]);
    }

    /** The exception that the last armed window injected, or null. */
    public static native Throwable injected();

    /** The library's heap blocks alive now; -1 without the allocation shim. */
    public static native long liveLibraryBlocks();

    /**
     * Calls a plain export as native code of the app does and says what it gave:
     * {@code fail} for its failure result or {@code ok:<value>}, then {@code |} and what
     * was pending after it: {@code none}, {@code injected} or {@code other:<class>}.
     */
    public static native String callExport(String name, Object[] args);

    private static native boolean start();

    private static native void arm(int kind, int k);

    private static native long[] disarmWindow();

    private FaultInjection() {}
}
