package com.qlmx.jni;

import static com.qlmx.jni.LoaderFixtures.PASSPORT_ASSET;
import static com.qlmx.jni.LoaderFixtures.PASSPORT_FILE;
import static com.qlmx.jni.LoaderFixtures.REAL_ASSET;
import static com.qlmx.jni.LoaderFixtures.REAL_FILE;
import static com.qlmx.jni.LoaderFixtures.SHELL_FILE;
import static org.junit.jupiter.api.Assertions.assertEquals;

import com.qlmx.jni.LoaderFixtures.App;
import com.qlmx.test.ChildJvm;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * init and init3 called from several threads at once on one app: every call's elements
 * stay in the app's path list, and the module directory holds whole module files only
 * (init3's is the one that the reference ShellClassLoader writes).
 * Each case runs in a child JVM with a fixed number of threads and calls.
 */
class ModuleLoaderConcurrencyTest {
    static final int THREADS = 8;
    static final int CALLS_PER_THREAD = 25;
    /** A long app element array makes each splice's copy, and so its window, longer. */
    static final int APP_ELEMENTS = 200;

    @TempDir
    Path temp;

    /**
     * Calls args[0] (init or init3) CALLS_PER_THREAD times on each of THREADS threads, all on
     * the app at args[1]; prints how many module elements the app's path list kept, what
     * stands behind them, and the module directory's listing.
     */
    public static final class ConcurrentCalls {
        public static void main(String[] args) throws Exception {
            App app = new App(Path.of(args[1]), APP_ELEMENTS);
            boolean files = args[0].equals("init");
            List<String> appElements = app.elements();
            CyclicBarrier start = new CyclicBarrier(THREADS);
            List<Thread> threads = new ArrayList<>();
            List<Throwable> failures = new ArrayList<>();
            for (int t = 0; t < THREADS; t++) {
                Thread thread = new Thread(() -> {
                    try {
                        start.await();
                        for (int i = 0; i < CALLS_PER_THREAD; i++) {
                            if (files) {
                                NativeUtils.init(app.context);
                            } else {
                                NativeUtils.init3(app.context);
                            }
                        }
                    } catch (Throwable e) {
                        synchronized (failures) {
                            failures.add(e);
                        }
                    }
                });
                thread.start();
                threads.add(thread);
            }
            for (Thread thread : threads) {
                thread.join();
            }
            if (!failures.isEmpty()) {
                throw new AssertionError("a thread failed", failures.get(0));
            }
            List<String> elements = app.elements();
            int modules = elements.size() - appElements.size();
            System.out.println("kept " + modules + " of " + THREADS * CALLS_PER_THREAD * (files ? 2 : 1));
            System.out.println("app elements last " + elements.subList(modules, elements.size()).equals(appElements));
            System.out.println("module tags " + ModuleLoaderTest.tags(elements.subList(0, modules)).stream()
                    .distinct().sorted().toList());
            System.out.println("files " + app.moduleDirListing());
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"init", "init3"})
    void everyConcurrentCallKeepsItsElements(String nativeMethod) {
        Path root = temp.resolve("app");
        new App(root).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        List<String> out = ChildJvm.builder(ConcurrentCalls.class).args(nativeMethod, root.toString())
                .run().assertSucceeded().stdoutLines();
        boolean files = nativeMethod.equals("init");
        int expected = THREADS * CALLS_PER_THREAD * (files ? 2 : 1);
        assertEquals(List.of(
                "kept " + expected + " of " + expected,
                "app elements last true",
                "module tags " + (files ? Arrays.asList("passport", "real") : List.of("shell")),
                "files " + (files ? List.of(PASSPORT_FILE, REAL_FILE) : List.of(SHELL_FILE, ShellClassLoader.LOCK_FILE))), out);
    }
}
