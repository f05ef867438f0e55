package com.qlmx.test;

/**
 * Calls the plain exports that call host classes (getSign, doencrypt, doencryptECB) as other
 * native code of an app does, through tests/jvm/probes/native_caller.cpp: on the calling
 * thread, or on a native thread of its own that it attaches to the VM for the call, as an
 * app's own native threads are attached.
 *
 * <pre>
 *   NativeCaller.load();
 *   NativeCaller.Outcome o = NativeCaller.call("getSign", true, 1, "1700000000");
 * </pre>
 */
public final class NativeCaller {
    /**
     * What the last of a run of calls gave (its result and the exception it left pending),
     * and how many local references the library left in the calling thread's frame over the
     * whole run, beyond the results it returned: on an attached thread those last until it
     * detaches.
     */
    public record Outcome(Object result, Throwable pending, long leftReferences) {}

    /** Loads the probe named by the system property vemo.test.nativeCaller. */
    public static void load() {
        String path = System.getProperty("vemo.test.nativeCaller");
        if (path == null || path.isEmpty()) {
            throw new IllegalStateException(
                    "system property vemo.test.nativeCaller is not set; run the tests through ctest");
        }
        System.load(path);
    }

    /**
     * Calls {@code export} {@code times} times with {@code args} (getSign: the timestamp;
     * doencrypt: data, key, iv; doencryptECB: data, key; a name ending in ":decrypt" for the
     * other direction), on a newly attached native thread when {@code attached}.
     */
    public static Outcome call(String export, boolean attached, int times, Object... args) {
        Object[] answer = callExport(export, attached, times, args);
        return new Outcome(answer[0], (Throwable) answer[1], (Long) answer[2]);
    }

    private static native Object[] callExport(String export, boolean attached, int times, Object[] args);

    private NativeCaller() {}
}
