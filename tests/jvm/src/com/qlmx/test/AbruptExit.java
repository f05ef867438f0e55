package com.qlmx.test;

import java.lang.invoke.MethodHandle;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.MethodType;
import jdk.incubator.foreign.CLinker;
import jdk.incubator.foreign.FunctionDescriptor;
import jdk.incubator.foreign.MemoryAddress;
import jdk.incubator.foreign.ResourceScope;

/**
 * Ends the process as ART ends an app's: libc's exit() at once, while other threads still
 * run, in native code or in Java. (HotSpot's own exit first waits up to 300 ms for threads
 * in native code to block, which hides what an exit does to a call in flight.) Uses JDK
 * 17's incubating foreign linker: a child JVM that uses this class is started with
 * {@link ChildJvm.Builder#foreignLinker()}.
 *
 * <pre>
 *   AbruptExit.holdExitHandlers(300);   // before the library loads
 *   ... start threads that call the library ...
 *   AbruptExit.exit(0);
 * </pre>
 */
public final class AbruptExit {
    private static long holdMillis;

    /**
     * Registers an exit handler that sleeps for {@code millis}. Exit handlers run in the
     * reverse order of registration, so this one runs after those of every library loaded
     * later (their static destructors included), and the process's other threads go on
     * running meanwhile, as they would while an app's other exit handlers run.
     */
    public static void holdExitHandlers(long millis) throws Throwable {
        holdMillis = millis;
        CLinker linker = CLinker.getInstance();
        MemoryAddress handler = linker.upcallStub(
                MethodHandles.lookup().findStatic(AbruptExit.class, "hold",
                        MethodType.methodType(void.class, MemoryAddress.class)),
                FunctionDescriptor.ofVoid(CLinker.C_POINTER), ResourceScope.globalScope());
        // atexit itself is no export of glibc; __cxa_atexit with no library handle is what it calls.
        MethodHandle cxaAtexit = linker.downcallHandle(lookup("__cxa_atexit"),
                MethodType.methodType(int.class, MemoryAddress.class, MemoryAddress.class, MemoryAddress.class),
                FunctionDescriptor.of(CLinker.C_INT, CLinker.C_POINTER, CLinker.C_POINTER, CLinker.C_POINTER));
        if ((int) cxaAtexit.invokeExact(handler, MemoryAddress.NULL, MemoryAddress.NULL) != 0) {
            throw new IllegalStateException("__cxa_atexit failed");
        }
    }

    /** libc's exit(status), from this thread, without the JVM's shutdown. */
    public static void exit(int status) throws Throwable {
        MethodHandle exit = CLinker.getInstance().downcallHandle(lookup("exit"),
                MethodType.methodType(void.class, int.class), FunctionDescriptor.ofVoid(CLinker.C_INT));
        exit.invokeExact(status);
    }

    private static void hold(MemoryAddress ignored) {
        try {
            Thread.sleep(holdMillis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    private static MemoryAddress lookup(String symbol) {
        return CLinker.systemLookup().lookup(symbol)
                .orElseThrow(() -> new IllegalStateException("no " + symbol + " in the C library"));
    }

    private AbruptExit() {}
}
