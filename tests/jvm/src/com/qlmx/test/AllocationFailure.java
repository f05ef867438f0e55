package com.qlmx.test;

/**
 * Native allocation failure on demand, through tests/jvm/native/failing_malloc.c, which a
 * child JVM preloads ({@link ChildJvm.Builder#preload}) and then loads with
 * {@link #load}. Only the calling thread's allocations fail.
 *
 * <pre>
 *   AllocationFailure.load();
 *   AllocationFailure.failFrom(1 &lt;&lt; 20);   // every malloc of 1 MiB or more fails
 *   try { ... } finally { AllocationFailure.failFrom(0); }
 * </pre>
 */
public final class AllocationFailure {
    /** The shim's path, for {@link ChildJvm.Builder#preload}. */
    public static String library() {
        String path = System.getProperty("vemo.test.failingMalloc");
        if (path == null || path.isEmpty()) {
            throw new IllegalStateException("system property vemo.test.failingMalloc is not set; run the tests through ctest");
        }
        return path;
    }

    /** Binds {@link #failFrom} to the preloaded shim. */
    public static void load() {
        System.load(library());
    }

    /** Makes every malloc of {@code bytes} or more on this thread fail; 0 ends it. */
    public static native void failFrom(long bytes);

    /**
     * Counts the mallocs that libvemoCpp.so's own code makes on this thread from now on
     * and makes the {@code k}-th of them fail, and with {@code andLater} every later one
     * too; 0 ends it.
     */
    public static native void failLibraryCall(long k, boolean andLater);

    /** How many of the library's mallocs this thread made since the last failLibraryCall. */
    public static native long libraryCallsSeen();

    private AllocationFailure() {}
}
