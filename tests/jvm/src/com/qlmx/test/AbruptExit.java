package com.qlmx.test;

/**
 * Ends the process as ART ends an app's: libc's exit() at once, while other threads still
 * run, in native code or in Java. (HotSpot's own exit first waits up to 300 ms for threads
 * in native code to block, which hides what an exit does to a call in flight.) Its natives
 * live in tests/jvm/probes/abrupt_exit.c: a child JVM that uses this class is started with
 * {@link ChildJvm.Builder#abruptExit()}.
 *
 * <pre>
 *   AbruptExit.holdExitHandlers(300);   // before the library loads
 *   ... start threads that call the library ...
 *   AbruptExit.exit(0);
 * </pre>
 */
public final class AbruptExit {
    static final String PROPERTY = "vemo.test.abruptExit";

    /** The probe library's path, for {@link ChildJvm.Builder#abruptExit()}. */
    static String library() {
        String path = System.getProperty(PROPERTY);
        if (path == null || path.isEmpty()) {
            throw new IllegalStateException("system property " + PROPERTY + " is not set; run the tests through ctest");
        }
        return path;
    }

    /**
     * Registers an exit handler that sleeps for {@code millis}. Exit handlers run in the
     * reverse order of registration, so this one runs after those of every library loaded
     * later (their static destructors included), and the process's other threads go on
     * running meanwhile, as they would while an app's other exit handlers run.
     */
    public static void holdExitHandlers(long millis) {
        System.load(library());
        if (!registerHold(millis)) {
            throw new IllegalStateException("atexit failed");
        }
    }

    /** libc's exit(status), from this thread, without the JVM's shutdown. */
    public static native void exit(int status);

    private static native boolean registerHold(long millis);

    private AbruptExit() {}
}
