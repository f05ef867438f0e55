package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.qlmx.test.ChildJvm;
import java.lang.invoke.MethodHandles;
import java.lang.invoke.VarHandle;
import java.util.List;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicLong;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;

/**
 * Arrays that a native only reads are never written back: while one thread calls the
 * native on an array again and again, another keeps writing to that array, and none of
 * its writes is undone. (A VM that hands out a copy of the elements and gets them back
 * with mode 0 copies the old bytes over whatever the host wrote meanwhile.)
 */
class ReadOnlyArraysTest {
    @Test
    void writesTheHostMakesDuringACallStay() {
        // A child JVM, whose standard output (EncodeTea's progress lines) is thrown away.
        List<String> reports = ChildJvm.builder(ConcurrentWrites.class).discardStdout().run().assertSucceeded()
                .stderr().lines().filter(line -> line.startsWith("undone ")).toList();
        assertEquals(List.of(
                "undone by EncodeTea: 0",
                "undone by DecodeTea: 0",
                "undone by wltToBmp (WLT array): 0"), reports);
    }

    /**
     * Runs in a child JVM. For each native: a writer thread walks the array over and over,
     * checking that each element still holds what it wrote there last and writing the
     * next value; meanwhile this thread makes a fixed number of calls on the array, each
     * once the writer is seen at work. The codec's arrays are large enough that each call
     * holds its copy of the elements for a while. Prints on standard error how many of the
     * writer's values it found replaced by older ones.
     */
    public static final class ConcurrentWrites {
        static final int CALLS = 100;
        static final int CODEC_BYTES = 256 << 10;
        static final VarHandle ELEMENT = MethodHandles.arrayElementVarHandle(byte[].class);

        public static void main(String[] args) throws InterruptedException {
            report("EncodeTea", new byte[CODEC_BYTES], NativeUtils::EncodeTea);
            report("DecodeTea", new byte[CODEC_BYTES], NativeUtils::DecodeTea);
            byte[] bmp = new byte[WltToBmpTest.BMP_SIZE];
            report("wltToBmp (WLT array)", new byte[WltToBmpTest.WLT_SIZE], wlt -> NativeUtils.wltToBmp(wlt, bmp));
        }

        static void report(String name, byte[] array, Consumer<byte[]> call) throws InterruptedException {
            AtomicBoolean done = new AtomicBoolean();
            AtomicLong passes = new AtomicLong();
            long[] undone = {0};
            Thread writer = new Thread(() -> {
                byte[] written = new byte[array.length];
                while (!done.get()) {
                    for (int i = 0; i < array.length; i++) {
                        if ((byte) ELEMENT.getOpaque(array, i) != written[i]) {
                            undone[0]++;
                        }
                        written[i]++;
                        ELEMENT.setOpaque(array, i, written[i]);
                    }
                    passes.incrementAndGet();
                }
            });
            writer.start();
            for (int c = 0; c < CALLS; c++) {
                long seen = passes.get();
                while (passes.get() == seen) {
                    Thread.onSpinWait();
                }
                call.accept(array);
            }
            done.set(true);
            writer.join();
            System.err.println("undone by " + name + ": " + undone[0]);
        }
    }
}
