package com.qlmx.test;

import java.lang.reflect.Method;

/**
 * Copies of secrets in the calling thread's stack below a native's frame once it has
 * returned, where its frames and those of everything it called lay, through
 * tests/jvm/probes/stack_scan.c. The probe calls the native itself, from a native frame of
 * its own as the VM would, and reads the stack below that frame before it calls anything
 * else. A scan of all memory ({@link MemoryScan}) cannot see there: its own calls
 * overwrite that stretch first.
 *
 * <pre>
 *   StackScan.load();
 *   StackScan.watch(0, MemoryScan.of(secret).masked(), 16);   // before the code under test
 *   StackScan.call(nativeUtils, "buildEncodeKey", bundle);
 *   int copies = StackScan.copiesAfterCall(0);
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

    /**
     * Looks for {@code masked} (bytes XOR 0xA5) in slot 0 to 7 from now on, on this thread:
     * a copy is a run of at least {@code minRun} of its bytes.
     */
    public static native void watch(int slot, byte[] masked, int minRun);

    /**
     * Looks for the 4-byte words of {@code masked} in slot 0 to 7: a copy is any one of them
     * alone at an address that is a multiple of 4.
     */
    public static native void watchWords(int slot, byte[] masked);

    /**
     * Calls the native {@code name} of {@code nativeUtils} (a class whose natives live in
     * libvemoCpp.so of the test library directory) with {@code arguments}, from a native frame
     * of the probe's, then counts the copies of every watched pattern below that frame.
     * Returns what the native returned when that is a reference, else null.
     */
    public static Object call(Class<?> nativeUtils, String name, Object... arguments) {
        for (Method method : nativeUtils.getMethods()) {
            if (method.getName().equals(name) && method.getParameterCount() == arguments.length) {
                StringBuilder shape = new StringBuilder();
                for (Class<?> parameter : method.getParameterTypes()) {
                    shape.append(parameter == boolean.class ? 'Z' : 'L');
                }
                Class<?> returned = method.getReturnType();
                shape.append(':').append(returned.isPrimitive() ? 'V' : 'L');
                String library = TestPaths.libraryDir().resolve("libvemoCpp.so").toString();
                return call(library, nativeUtils, "Java_com_qlmx_jni_NativeUtils_" + name, shape.toString(), arguments);
            }
        }
        throw new IllegalArgumentException("no native " + name + " with " + arguments.length + " arguments");
    }

    /**
     * Calls the plain export {@code name} of libvemoCpp.so, which takes a JNIEnv* and the
     * arguments, as {@link #call} calls a native. {@code shape} is a letter per argument, Z for
     * a boolean and L for a reference, then a colon and what it returns: L a reference, T a
     * malloc'd text, B malloc'd bytes (counted through its last argument, which is left out
     * here), V anything else. A malloc'd result is wiped and freed. Returns a reference
     * result, else null.
     */
    public static Object callExport(String name, String shape, Object... arguments) {
        String library = TestPaths.libraryDir().resolve("libvemoCpp.so").toString();
        return call(library, null, name, "E" + shape, arguments);
    }

    /** Copies of the pattern watched in {@code slot} after the last call; -1 when the stack is too small to look. */
    public static native int copiesAfterCall(int slot);

    private static native Object call(String library, Class<?> owner, String name, String shape, Object[] arguments);

    private StackScan() {}
}
