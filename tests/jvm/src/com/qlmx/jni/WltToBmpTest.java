package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import com.qlmx.test.BuildSettings;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.TestPaths;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * wltToBmp with the stand-in decoder that the build puts beside libvemoCpp.so (in this
 * JVM), and, in child JVMs that load a copy of the library from a directory of their own,
 * with no decoder, a decoder without {@code unpack}, and a tracing decoder that records
 * each load, call and unload (see platform/wlt2bmps/test_decoder.cpp).
 */
class WltToBmpTest {
    static final int WLT_SIZE = 1024;
    static final int BMP_SIZE = 38862;
    /** WLT2BMPS_STATUS_OK and WLT2BMPS_FLAG of wlt2bmps.h. */
    static final int STAND_IN_OK = 1;
    static final int FLAG = 0x5742;
    static final byte FILL = (byte) 0xC3;

    private final List<Path> libraryDirs = new ArrayList<>();

    /**
     * The libraries of the build's lib/ that a copy of libvemoCpp.so loads from beside
     * itself (the stand-ins of Android's), itself included. Named rather than listed: a
     * 32-bit JVM under qemu cannot list a directory on ext4, where the build tree may be.
     */
    private static final List<String> LIBRARIES = List.of("libvemoCpp.so", "liblog.so", "libandroid.so");

    @AfterEach
    void removeLibraryDirs() throws IOException {
        for (Path dir : libraryDirs) {
            for (String name : LIBRARIES) {
                Files.deleteIfExists(dir.resolve(name));
            }
            Files.deleteIfExists(dir.resolve("libwlt2bmps.so"));
            Files.delete(dir);
        }
    }

    // ---- the stand-in decoder, found beside the library -------------------------------

    @Test
    void standInWritesAValidBmpIntoTheJavaArrayAndNothingBeyondIt() throws IOException {
        byte[] wlt = wlt(11);
        byte[] wltBefore = wlt.clone();
        byte[] bmp = filled(BMP_SIZE + 100);

        assertEquals(STAND_IN_OK, NativeUtils.wltToBmp(wlt, bmp));

        ByteBuffer header = ByteBuffer.wrap(bmp).order(ByteOrder.LITTLE_ENDIAN);
        assertEquals('B', bmp[0]);
        assertEquals('M', bmp[1]);
        assertEquals(BMP_SIZE, header.getInt(2), "file size");
        assertEquals(54, header.getInt(10), "pixel offset");
        assertEquals(102, header.getInt(18), "width");
        assertEquals(126, header.getInt(22), "height");
        assertEquals(24, header.getShort(28), "bits per pixel");
        BufferedImage image = ImageIO.read(new ByteArrayInputStream(bmp, 0, BMP_SIZE));
        assertNotNull(image, "ImageIO reads the BMP");
        assertEquals(102, image.getWidth());
        assertEquals(126, image.getHeight());

        assertArrayEquals(filled(100), Arrays.copyOfRange(bmp, BMP_SIZE, bmp.length), "bytes past the image");
        assertArrayEquals(wltBefore, wlt, "WLT data is not changed");
    }

    @Test
    void standInImageFollowsTheInput() {
        byte[] first = decodeWithStandIn(wlt(3));
        assertArrayEquals(first, decodeWithStandIn(wlt(3)), "same input, same image");
        byte[] changedLastByte = wlt(3);
        changedLastByte[WLT_SIZE - 1] ^= 1;
        assertFalse(Arrays.equals(first, decodeWithStandIn(changedLastByte)), "one changed byte, another image");
    }

    /** One array as both arguments: the image, not the WLT bytes, is what it holds after. */
    @Test
    void oneArrayAsBothArgumentsEndsUpHoldingTheImage() {
        byte[] both = Arrays.copyOf(wlt(4), BMP_SIZE);
        byte[] expected = decodeWithStandIn(wlt(4));
        assertEquals(STAND_IN_OK, NativeUtils.wltToBmp(both, both));
        assertArrayEquals(expected, both);
    }

    /** Threads decoding at once each get their own image, as one thread alone would. */
    @Test
    void concurrentCallsEachGetTheirOwnImage() throws InterruptedException {
        int threads = 4;
        byte[][] expected = new byte[threads][];
        for (int t = 0; t < threads; t++) {
            expected[t] = decodeWithStandIn(wlt(100 + t));
        }
        AtomicReference<Throwable> failure = new AtomicReference<>();
        List<Thread> workers = new ArrayList<>();
        for (int t = 0; t < threads; t++) {
            int id = t;
            workers.add(new Thread(() -> {
                for (int i = 0; i < 200; i++) {
                    byte[] bmp = new byte[BMP_SIZE];
                    int status = NativeUtils.wltToBmp(wlt(100 + id), bmp);
                    if (status != STAND_IN_OK || !Arrays.equals(expected[id], bmp)) {
                        failure.compareAndSet(null, new AssertionError("thread " + id + " call " + i + ": status " + status));
                        return;
                    }
                }
            }));
        }
        workers.forEach(Thread::start);
        for (Thread w : workers) {
            w.join();
        }
        if (failure.get() != null) {
            throw new AssertionError(failure.get());
        }
    }

    private static byte[] decodeWithStandIn(byte[] wlt) {
        byte[] bmp = new byte[BMP_SIZE];
        assertEquals(STAND_IN_OK, NativeUtils.wltToBmp(wlt, bmp));
        return bmp;
    }

    /** Null arrays and arrays shorter than the decoder reads or writes. */
    static Stream<Arguments> refusedArrays() {
        return Stream.of(
                Arguments.of(-1, BMP_SIZE),
                Arguments.of(WLT_SIZE, -1),
                Arguments.of(-1, -1),
                Arguments.of(WLT_SIZE - 1, BMP_SIZE),
                Arguments.of(WLT_SIZE, BMP_SIZE - 1),
                Arguments.of(0, 0));
    }

    @ParameterizedTest(name = "wlt length {0}, bmp length {1} (-1: null)")
    @MethodSource("refusedArrays")
    void refusesNullAndShortArraysWithoutTouchingThem(int wltLength, int bmpLength) {
        byte[] wlt = wltLength < 0 ? null : Arrays.copyOf(wlt(5), wltLength);
        byte[] bmp = bmpLength < 0 ? null : filled(bmpLength);
        assertEquals(-1, NativeUtils.wltToBmp(wlt, bmp));
        if (bmp != null) {
            assertArrayEquals(filled(bmpLength), bmp);
        }
    }

    // ---- decoders on a library path of their own (child JVMs) -------------------------

    @Test
    void withoutDecoderReturns5AndLeavesTheBmpArrayAsItWas() throws IOException {
        Path libs = libraryDirWith(null);
        assertEquals(List.of("5 unchanged"), runCalls(libs, null, call(WLT_SIZE, BMP_SIZE, 7)));
    }

    @Test
    void decoderWithoutUnpackReturns5AndIsClosedAgain(@TempDir Path tmp) throws IOException {
        Path libs = libraryDirWith(testDecoder("no-unpack"));
        Path trace = tmp.resolve("trace");
        assertEquals(List.of("5 unchanged"), runCalls(libs, trace, call(WLT_SIZE, BMP_SIZE, 7)));
        assertEquals(List.of("load", "unload"), Files.readAllLines(trace));
    }

    /**
     * The decoder beside the library comes first, before one in a directory that
     * LD_LIBRARY_PATH names: the library's run path ($ORIGIN) is searched before it.
     */
    @Test
    void decoderBesideTheLibraryWinsOverOneOnLdLibraryPath(@TempDir Path tmp) throws IOException {
        assumeFalse(BuildSettings.sanitized(), "under ASan dlopen runs from libasan, whose search path applies instead");
        Path libs = libraryDirWith(testDecoder("traced"));
        Path elsewhere = Files.createDirectories(tmp.resolve("elsewhere"));
        Files.copy(testDecoder("no-unpack"), elsewhere.resolve("libwlt2bmps.so"));
        Path trace = tmp.resolve("trace");

        List<String> output = ChildJvm.builder(Calls.class)
                .libraryPath(libs.toString())
                .env("LD_LIBRARY_PATH", elsewhere.toString())
                .env("VEMO_WLT2BMPS_TRACE", trace.toString())
                .args(call(WLT_SIZE, BMP_SIZE, 7))
                .run().assertSucceeded().stdoutLines();

        assertEquals(List.of("7 decoded"), output);
        assertEquals(List.of("load", "unpack " + FLAG, "unload"), Files.readAllLines(trace));
    }

    /**
     * Refused calls first, which must not open the decoder; then decoder calls whose
     * statuses come back unchanged (5 and -1 included), each opening the decoder, calling
     * unpack once with the fixed flag, and closing it before the next call.
     */
    @Test
    void passesTheDecoderStatusAndBytesThroughAndOpensAndClosesItOnEveryCall(@TempDir Path tmp)
            throws IOException {
        int[] statuses = {0, 7, 5, -1, Integer.MAX_VALUE, Integer.MIN_VALUE};
        List<String> calls = new ArrayList<>();
        List<String> expectedOutput = new ArrayList<>();
        for (Arguments refused : refusedArrays().toList()) {
            Object[] lengths = refused.get();
            calls.add(call((int) lengths[0], (int) lengths[1], 0));
            expectedOutput.add("-1 " + ((int) lengths[1] < 0 ? "null" : "unchanged"));
        }
        List<String> expectedTrace = new ArrayList<>();
        for (int i = 0; i < statuses.length; i++) {
            // One BMP array longer than the image: the decoder's bytes arrive, the rest stays.
            calls.add(call(WLT_SIZE, BMP_SIZE + (i == 1 ? 40 : 0), statuses[i]));
            expectedOutput.add(statuses[i] + " decoded");
            expectedTrace.addAll(List.of("load", "unpack " + FLAG, "unload"));
        }
        Path libs = libraryDirWith(testDecoder("traced"));
        Path trace = tmp.resolve("trace");

        assertEquals(expectedOutput, runCalls(libs, trace, calls.toArray(String[]::new)));
        assertEquals(expectedTrace, Files.readAllLines(trace));
    }

    /**
     * Runs in a child JVM. Each argument "wltLength:bmpLength:status" (length -1 for null)
     * is one wltToBmp call: the WLT array carries {@code status} in its first four bytes
     * (big-endian, what the traced decoder returns), the BMP array starts filled with
     * {@link #FILL}. Prints one line per call: the result and what became of the BMP array:
     * "null", "unchanged", "decoded" (the traced decoder's bytes, the rest untouched) or "other".
     */
    public static final class Calls {
        public static void main(String[] args) {
            for (String arg : args) {
                String[] parts = arg.split(":");
                int wltLength = Integer.parseInt(parts[0]);
                int bmpLength = Integer.parseInt(parts[1]);
                int status = Integer.parseInt(parts[2]);
                byte[] wlt = null;
                if (wltLength >= 0) {
                    wlt = Arrays.copyOf(wlt(9), wltLength);
                    if (wltLength >= 4) {
                        ByteBuffer.wrap(wlt).putInt(0, status);
                    }
                }
                byte[] bmp = bmpLength < 0 ? null : filled(bmpLength);
                int result = NativeUtils.wltToBmp(wlt, bmp);
                System.out.println(result + " " + describe(wlt, bmp));
            }
        }

        private static String describe(byte[] wlt, byte[] bmp) {
            if (bmp == null) {
                return "null";
            }
            if (Arrays.equals(bmp, filled(bmp.length))) {
                return "unchanged";
            }
            if (wlt == null || bmp.length < BMP_SIZE) {
                return "other";
            }
            for (int i = 0; i < bmp.length; i++) {
                byte expected = i < BMP_SIZE ? (byte) (wlt[i % WLT_SIZE] ^ 0x5A) : FILL;
                if (bmp[i] != expected) {
                    return "other";
                }
            }
            return "decoded";
        }
    }

    private static String call(int wltLength, int bmpLength, int status) {
        return wltLength + ":" + bmpLength + ":" + status;
    }

    /** Lines that Calls printed, run against the libraries in {@code libs}. */
    private static List<String> runCalls(Path libs, Path trace, String... calls) {
        // LD_LIBRARY_PATH too, replacing any inherited one: under ASan dlopen runs from
        // libasan, which does not apply the run path of libvemoCpp.so.
        ChildJvm.Builder child = ChildJvm.builder(Calls.class)
                .libraryPath(libs.toString())
                .env("LD_LIBRARY_PATH", libs.toString())
                .args(calls);
        if (trace != null) {
            child.env("VEMO_WLT2BMPS_TRACE", trace.toString());
        }
        return child.run().assertSucceeded().stdoutLines();
    }

    private static Path testDecoder(String variant) {
        return TestPaths.buildDir().resolve("test-decoders").resolve(variant).resolve("libwlt2bmps.so");
    }

    /**
     * A directory with copies of the built libraries, libvemoCpp.so included, and
     * {@code decoder} (when not null) as its libwlt2bmps.so. The desktop library looks for
     * the decoder beside itself first, so its copy here sees this directory's decoder, or
     * none when the system has none either.
     * The directory sits at the same depth below the build directory as lib/, so that any
     * other library the copy needs is found the same way.
     */
    private Path libraryDirWith(Path decoder) throws IOException {
        Path dir = Files.createTempDirectory(TestPaths.buildDir(), "photo-libs-");
        libraryDirs.add(dir);
        for (String name : LIBRARIES) {
            Files.copy(TestPaths.libraryDir().resolve(name), dir.resolve(name));
        }
        if (decoder != null) {
            Files.copy(decoder, dir.resolve("libwlt2bmps.so"));
        }
        return dir;
    }

    /** 1,024 bytes of sample WLT data, different for each seed. */
    static byte[] wlt(int seed) {
        byte[] data = new byte[WLT_SIZE];
        int x = seed * 2654435 + 1;
        for (int i = 0; i < data.length; i++) {
            x = x * 1103515245 + 12345;
            data[i] = (byte) (x >>> 16);
        }
        return data;
    }

    static byte[] filled(int length) {
        byte[] data = new byte[length];
        Arrays.fill(data, FILL);
        return data;
    }
}
