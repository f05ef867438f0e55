package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qlmx.test.AbruptExit;
import com.qlmx.test.BuildSettings;
import com.qlmx.test.Bundles;
import com.qlmx.test.ChildJvm;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.Consumer;
import java.util.function.Supplier;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.NullSource;
import org.junit.jupiter.params.provider.ValueSource;

class CredentialStoreTest {
    /** The two setters that ignore blank text, with their getters. */
    private static final List<Setter> IGNORING_SETTERS = List.of(
            new Setter("appId", NativeUtils::setAppid, NativeUtils::getAppid),
            new Setter("appKey", NativeUtils::setAppKey, NativeUtils::getAppKey));

    record Setter(String name, Consumer<String> set, Supplier<String> get) {}

    @BeforeEach
    void startFromKnownValues() {
        NativeUtils.setAppid("id-0");
        NativeUtils.setAppKey("key-0");
        NativeUtils.setKey("secret-0", "x");
    }

    @ParameterizedTest
    @NullSource
    @ValueSource(strings = {"", "   ", " \t\r\n", "\u000B\f"})
    void blankTextLeavesAppIdAndAppKeyAsTheyWere(String blank) {
        for (Setter setter : IGNORING_SETTERS) {
            setter.set().accept("T");
            setter.set().accept(blank);
            assertEquals("T", setter.get().get(), setter.name());
        }
    }

    @ParameterizedTest
    @NullSource
    @ValueSource(strings = {"", "   ", "\t\n"})
    void blankSecretEmptiesIt(String blank) {
        assertTrue(NativeUtils.isKey());
        NativeUtils.setKey(blank, "X");
        assertFalse(NativeUtils.isKey());
    }

    @ParameterizedTest
    @ValueSource(strings = {" padded ", "中文标识", "\u00A0\u3000", "emoji \uD83D\uDE00", "nul\u0000inside", "a#b"})
    void textIsKeptAsGiven(String text) {
        for (Setter setter : IGNORING_SETTERS) {
            setter.set().accept(text);
            assertEquals(text, setter.get().get(), setter.name());
        }
    }

    @Test
    void setKeyStoresTheFirstTextAndIgnoresTheSecond() {
        NativeUtils.setKey("S", null);
        assertTrue(NativeUtils.isKey());
        NativeUtils.setKey("S2", "anything");
        assertTrue(NativeUtils.isKey());
    }

    @Test
    void gettersNeverReturnNull() {
        NativeUtils.setAppid(null);
        NativeUtils.setAppKey(null);
        assertEquals("id-0", NativeUtils.getAppid());
        assertEquals("key-0", NativeUtils.getAppKey());
    }

    @Test
    void loadDexFileReturnsZero() {
        assertEquals(0, NativeUtils.loadDexFile());
    }

    @Test
    void stateRightAfterLoadIsEmpty() {
        ChildJvm.builder(StateAfterLoad.class).run().assertSucceeded();
    }

    /** Runs in a fresh JVM: the slots as the library's load leaves them. */
    public static final class StateAfterLoad {
        public static void main(String[] args) {
            check(NativeUtils.getAppid().isEmpty(), "appId is empty");
            check(NativeUtils.getAppKey().isEmpty(), "appKey is empty");
            check(!NativeUtils.isKey(), "no secret");
        }

        static void check(boolean condition, String what) {
            if (!condition) {
                throw new AssertionError(what);
            }
        }
    }

    /**
     * Writers and readers on several threads at once for a few seconds: nothing crashes,
     * and every value read is one that some writer wrote whole.
     */
    @Test
    void concurrentSettersAndGettersSeeOnlyWrittenValues() throws InterruptedException {
        Set<String> written = ConcurrentHashMap.newKeySet();
        written.add("id-0");
        written.add("key-0");
        AtomicBoolean stop = new AtomicBoolean();
        AtomicReference<Throwable> failure = new AtomicReference<>();
        List<Thread> threads = new ArrayList<>();
        for (int w = 0; w < 3; w++) {
            int writer = w;
            threads.add(new Thread(() -> {
                for (int i = 0; !stop.get(); i++) {
                    // Long values, so a torn read would show as a value never written.
                    String id = ("id-" + writer + "-" + i + "-").repeat(20);
                    String key = ("key-" + writer + "-" + i + "-").repeat(20);
                    written.add(id);
                    written.add(key);
                    NativeUtils.setAppid(id);
                    NativeUtils.setAppKey(key);
                    NativeUtils.setKey(i % 2 == 0 ? "S" : " ", null);
                }
            }));
        }
        for (int r = 0; r < 3; r++) {
            threads.add(new Thread(() -> {
                while (!stop.get()) {
                    String id = NativeUtils.getAppid();
                    String key = NativeUtils.getAppKey();
                    NativeUtils.isKey();
                    if (!written.contains(id) || !written.contains(key)) {
                        failure.compareAndSet(null, new AssertionError("read a value never written: " + id + " / " + key));
                    }
                }
            }));
        }
        threads.forEach(t -> t.setUncaughtExceptionHandler((thread, e) -> failure.compareAndSet(null, e)));
        threads.forEach(Thread::start);
        Thread.sleep(3000);
        stop.set(true);
        for (Thread t : threads) {
            t.join();
        }
        if (failure.get() != null) {
            throw new AssertionError(failure.get());
        }
    }

    /**
     * The process exits while other threads still call the library. Every run must end
     * normally; a slot whose storage the exit freed crashes a reader at its next copy.
     * HotSpot reports such a crash on standard output, and the exit status may still be 0
     * when the exit finishes first, so the report is looked for too.
     */
    @Test
    void processExitsWhileThreadsReadTheSlots() {
        for (int run = 0; run < 3; run++) {
            ChildJvm.Result result = ChildJvm.builder(ExitWhileReading.class)
                    .abruptExit()
                    .jvmOption("-Dvemo.test.codecKey=" + HexFormat.of().formatHex(BuildSettings.codecKey()))
                    // Blocks of 128 KiB and more are mapped on their own and unmapped when
                    // freed, so a read of freed slot storage faults instead of going unseen.
                    .env("GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=131072")
                    .run();
            assertFalse(result.stdout().contains("A fatal error has been detected"),
                    () -> "a thread crashed as the process exited:\n" + result.stdout());
            result.assertSucceeded();
        }
    }

    /**
     * Runs in a fresh JVM: daemon threads sign and read slots of 1 MiB each while the
     * process exits as ART exits (libc's exit() at once, see {@link AbruptExit}), and its
     * last exit handler keeps it alive for a while, so the threads go on calling the
     * library after the library's own exit handlers have run.
     */
    public static final class ExitWhileReading {
        private static final int READERS = 4;

        public static void main(String[] args) throws Throwable {
            AbruptExit.holdExitHandlers(300);
            // Each credential is a byte, a NUL and 1 MiB: every call copies the whole slot,
            // and the Java side (which stops at the NUL) stays small and quick.
            String tail = "\u0000" + "x".repeat(1 << 20);
            if (!NativeUtils.buildEncodeKey(Bundles.of("I" + tail + "#K" + tail + "#41" + tail))) {
                throw new AssertionError("buildEncodeKey refused the bundle");
            }
            CountDownLatch reading = new CountDownLatch(READERS);
            for (int r = 0; r < READERS; r++) {
                Thread reader = new Thread(() -> {
                    for (boolean first = true; ; first = false) {
                        NativeUtils.sign(null, "T");
                        NativeUtils.getAppid();
                        NativeUtils.getAppKey();
                        NativeUtils.doencryptSelf(true, new byte[16]);
                        if (first) {
                            reading.countDown();
                        }
                    }
                });
                reader.setDaemon(true);
                reader.start();
            }
            reading.await();
            AbruptExit.exit(0);
        }
    }
}
