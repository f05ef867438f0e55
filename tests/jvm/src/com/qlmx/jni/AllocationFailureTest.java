package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import com.qlmx.test.AllocationFailure;
import com.qlmx.test.BuildSettings;
import com.qlmx.test.ChildJvm;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Natives whose native allocations fail (through a malloc that fails on demand, preloaded
 * into a child JVM): each returns its failure result with an OutOfMemoryError pending, so
 * the Java caller meets the failure as any other exhausted memory, and the VM lives on.
 */
class AllocationFailureTest {
    /**
     * Large enough that every copy of a slot, and the codec's work buffer for an array of
     * this size, is an allocation of at least FAIL_FROM bytes.
     */
    static final int SLOT_BYTES = 4 << 20;
    static final long FAIL_FROM = 2 << 20;

    @Test
    void nativeAllocationsThatFailGiveOutOfMemoryError() {
        assumeFalse(BuildSettings.sanitized(), "ASan's allocator replaces malloc and aborts instead of failing");
        // Standard output (EncodeTea's progress lines) is thrown away; the report is on
        // standard error.
        List<String> lines = ChildJvm.builder(NativesOutOfMemory.class)
                .preload(AllocationFailure.library())
                .jvmOption("-Dvemo.test.failingMalloc=" + AllocationFailure.library())
                .discardStdout()
                .run().assertSucceeded().stderr().lines().filter(line -> line.startsWith("> ")).toList();
        assertEquals(List.of(
                "> getAppid: " + SLOT_BYTES + " chars, then OutOfMemoryError",
                "> getAppKey: " + SLOT_BYTES + " chars, then OutOfMemoryError",
                "> sign: 32 chars, then OutOfMemoryError",
                "> EncodeTea: " + (SLOT_BYTES + 8) + " bytes, then OutOfMemoryError",
                "> DecodeTea: " + SLOT_BYTES + " bytes, then OutOfMemoryError",
                "> the VM goes on"), lines);
    }

    /**
     * Runs in a child JVM with the failing malloc preloaded: fills the slots with large
     * values, then calls each native once as usual and once with this thread's large
     * allocations failing, and prints on standard error what each call gave.
     */
    public static final class NativesOutOfMemory {
        interface Call {
            Object run();
        }

        public static void main(String[] args) {
            AllocationFailure.load();
            NativeUtils.setAppid("i".repeat(SLOT_BYTES));
            NativeUtils.setAppKey("k".repeat(SLOT_BYTES));
            NativeUtils.setKey("41".repeat(SLOT_BYTES / 2), null);
            report("getAppid", NativeUtils::getAppid);
            report("getAppKey", NativeUtils::getAppKey);
            report("sign", () -> NativeUtils.sign(null, "T"));
            byte[] plain = new byte[SLOT_BYTES];
            byte[] cipher = NativeUtils.EncodeTea(plain);
            report("EncodeTea", () -> NativeUtils.EncodeTea(plain));
            report("DecodeTea", () -> NativeUtils.DecodeTea(cipher));
            System.gc();
            System.err.println(NativeUtils.isKey() ? "> the VM goes on" : "> the slots are gone");
        }

        private static void report(String name, Call call) {
            String usual = describe(call);
            AllocationFailure.failFrom(FAIL_FROM);
            String failing;
            try {
                failing = describe(call);
            } finally {
                AllocationFailure.failFrom(0);
            }
            System.err.println("> " + name + ": " + usual + ", then " + failing);
        }

        private static String describe(Call call) {
            try {
                Object result = call.run();
                if (result instanceof String text) {
                    return text.length() + " chars";
                }
                return result == null ? "null" : ((byte[]) result).length + " bytes";
            } catch (OutOfMemoryError e) {
                return "OutOfMemoryError";
            }
        }
    }
    /**
     * Loading the library with the k-th allocation of its own code failing, for k = 1, 2,
     * ... until a load makes fewer than k (alone, and with every later one failing too):
     * the load either succeeds, and the library then works, or fails as a load does
     * (UnsatisfiedLinkError); the process never ends.
     */
    @ParameterizedTest(name = "and every later one too: {0}")
    @ValueSource(booleans = {false, true})
    void loadingWithEachOfTheLibrarysOwnAllocationsFailingNeverEndsTheProcess(boolean andLater) {
        assumeFalse(BuildSettings.sanitized(), "ASan's allocator replaces malloc and aborts instead of failing");
        for (long k = 1; ; ++k) {
            List<String> lines = ChildJvm.builder(LoadWithALibraryAllocationFailing.class)
                    .preload(AllocationFailure.library())
                    .jvmOption("-Dvemo.test.failingMalloc=" + AllocationFailure.library())
                    .args(Long.toString(k), Boolean.toString(andLater))
                    .discardStdout()
                    .run().assertSucceeded().stderr().lines().filter(line -> line.startsWith("> ")).toList();
            assertEquals(2, lines.size(), lines::toString);
            long seen = Long.parseLong(lines.get(0).substring("> allocations ".length()));
            String outcome = lines.get(1);
            assertTrue(outcome.equals("> loaded and works") || outcome.equals("> refused"), "k = " + k + ": " + outcome);
            if (seen < k) {
                assertEquals("> loaded and works", outcome);
                return;
            }
            assertTrue(k < 100, "the load keeps allocating");
        }
    }

    /**
     * Runs in a child JVM with the failing malloc preloaded: loads the library with its
     * args[0]-th allocation failing (args[1]: and every later one), and reports on standard
     * error how many it made and whether the library loaded and works.
     */
    public static final class LoadWithALibraryAllocationFailing {
        public static void main(String[] args) {
            AllocationFailure.load();
            AllocationFailure.failLibraryCall(Long.parseLong(args[0]), Boolean.parseBoolean(args[1]));
            boolean loaded;
            try {
                System.loadLibrary("vemoCpp");
                loaded = true;
            } catch (UnsatisfiedLinkError e) {
                loaded = false;
            } finally {
                long seen = AllocationFailure.libraryCallsSeen();
                AllocationFailure.failLibraryCall(0, false);
                System.err.println("> allocations " + seen);
            }
            if (!loaded) {
                System.err.println("> refused");
                return;
            }
            byte[] plain = {1, 2, 3, 4, 5, 6, 7, 8, 9};
            boolean works = Arrays.equals(plain, NativeUtils.DecodeTea(NativeUtils.EncodeTea(plain)));
            System.err.println(works ? "> loaded and works" : "> loaded but the codec fails");
        }
    }
}
