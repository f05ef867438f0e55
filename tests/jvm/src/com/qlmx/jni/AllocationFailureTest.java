package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import com.qlmx.test.AllocationFailure;
import com.qlmx.test.BuildSettings;
import com.qlmx.test.ChildJvm;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * Natives whose native allocations fail (through a malloc that fails on demand, preloaded
 * into a child JVM): each returns its failure result with an OutOfMemoryError pending, so
 * the Java caller meets the failure as any other exhausted memory, and the VM lives on.
 */
class AllocationFailureTest {
    /** Large enough that every copy of a slot is an allocation of at least FAIL_FROM bytes. */
    static final int SLOT_BYTES = 4 << 20;
    static final long FAIL_FROM = 2 << 20;

    @Test
    void slotCopiesThatCannotBeAllocatedGiveOutOfMemoryError() {
        assumeFalse(BuildSettings.sanitized(), "ASan's allocator replaces malloc and aborts instead of failing");
        List<String> lines = ChildJvm.builder(SlotReadersOutOfMemory.class)
                .preload(AllocationFailure.library())
                .jvmOption("-Dvemo.test.failingMalloc=" + AllocationFailure.library())
                .run().assertSucceeded().stdoutLines();
        assertEquals(List.of(
                "getAppid: " + SLOT_BYTES + " chars, then OutOfMemoryError",
                "getAppKey: " + SLOT_BYTES + " chars, then OutOfMemoryError",
                "sign: 32 chars, then OutOfMemoryError",
                "the VM goes on"), lines);
    }

    /**
     * Runs in a child JVM with the failing malloc preloaded: fills the slots with large
     * values, then calls each reader once as usual and once with this thread's large
     * allocations failing, and prints what each call gave.
     */
    public static final class SlotReadersOutOfMemory {
        interface Reader {
            String read();
        }

        public static void main(String[] args) {
            AllocationFailure.load();
            NativeUtils.setAppid("i".repeat(SLOT_BYTES));
            NativeUtils.setAppKey("k".repeat(SLOT_BYTES));
            NativeUtils.setKey("41".repeat(SLOT_BYTES / 2), null);
            report("getAppid", NativeUtils::getAppid);
            report("getAppKey", NativeUtils::getAppKey);
            report("sign", () -> NativeUtils.sign(null, "T"));
            System.gc();
            System.out.println(NativeUtils.isKey() ? "the VM goes on" : "the slots are gone");
        }

        private static void report(String name, Reader reader) {
            String usual = describe(reader);
            AllocationFailure.failFrom(FAIL_FROM);
            String failing;
            try {
                failing = describe(reader);
            } finally {
                AllocationFailure.failFrom(0);
            }
            System.out.println(name + ": " + usual + ", then " + failing);
        }

        private static String describe(Reader reader) {
            try {
                String result = reader.read();
                return result == null ? "null" : result.length() + " chars";
            } catch (OutOfMemoryError e) {
                return "OutOfMemoryError";
            }
        }
    }
}
