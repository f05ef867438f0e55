package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.qlmx.test.ChildJvm;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.bouncycastle.crypto.engines.TEAEngine;
import org.bouncycastle.crypto.params.KeyParameter;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** EncodeTea and DecodeTea against Bouncy Castle's TEA engine under the build's codec key. */
class TeaCodecTest {
    private static final byte[] CODEC_KEY = HexFormat.of().parseHex(System.getProperty("vemo.test.codecKey"));

    /** Bouncy Castle's TEA (big-endian words, like the codec), ECB over whole blocks. */
    static byte[] bcTea(boolean encrypt, byte[] in) {
        TEAEngine engine = new TEAEngine();
        engine.init(encrypt, new KeyParameter(CODEC_KEY));
        byte[] out = new byte[in.length];
        for (int off = 0; off + 8 <= in.length; off += 8) {
            engine.processBlock(in, off, out, off);
        }
        return out;
    }

    /** The plaintext with its final block: the n%8 last bytes, zeros, then the pad count. */
    static byte[] padded(byte[] plain) {
        int whole = plain.length / 8 * 8;
        byte[] out = Arrays.copyOf(plain, whole + 8);
        out[whole + 7] = (byte) (8 - plain.length % 8);
        return out;
    }

    static byte[] random(int n, long seed) {
        byte[] bytes = new byte[n];
        new Random(seed).nextBytes(bytes);
        return bytes;
    }

    static Stream<Integer> lengths() {
        return Stream.concat(IntStream.rangeClosed(0, 40).boxed(), Stream.of(1000, 65541));
    }

    @ParameterizedTest
    @MethodSource("lengths")
    void encodeTeaEqualsBouncyCastleAndDecodeTeaRoundTrips(int n) {
        byte[] plain = random(n, n);
        byte[] cipher = NativeUtils.EncodeTea(plain);
        assertArrayEquals(bcTea(true, padded(plain)), cipher);
        byte[] back = NativeUtils.DecodeTea(cipher);
        if (n == 0) {
            assertNull(back, "an empty plaintext leaves no bytes after the padding");
        } else {
            assertArrayEquals(plain, back);
        }
    }

    @Test
    void equalBlocksGiveEqualCiphertextBlocks() {
        byte[] plain = new byte[24];
        Arrays.fill(plain, (byte) 0x61);
        byte[] cipher = NativeUtils.EncodeTea(plain);
        assertArrayEquals(Arrays.copyOfRange(cipher, 0, 8), Arrays.copyOfRange(cipher, 8, 16));
    }

    @Test
    void inputArraysStayAsTheyWere() {
        byte[] plain = random(100, 9);
        byte[] copy = plain.clone();
        byte[] cipher = NativeUtils.EncodeTea(plain);
        byte[] cipherCopy = cipher.clone();
        NativeUtils.DecodeTea(cipher);
        assertArrayEquals(copy, plain);
        assertArrayEquals(cipherCopy, cipher);
    }

    @Test
    void nullGivesNull() {
        assertNull(NativeUtils.EncodeTea(null));
        assertNull(NativeUtils.DecodeTea(null));
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 7, 9, 15, 23, 65537})
    void decodeTeaRejectsLengthsThatAreNoWholeBlocks(int n) {
        assertNull(NativeUtils.DecodeTea(new byte[n]));
    }

    /**
     * Ciphertexts whose last decrypted byte (the pad count, read unsigned) is chosen:
     * the result is the first n - count decrypted bytes, or null when none remain.
     */
    static Stream<int[]> padCounts() {
        return Stream.of(
                new int[] {8, 0, 8}, new int[] {8, 1, 7}, new int[] {8, 8, 0}, new int[] {8, 9, 0},
                new int[] {8, 255, 0}, new int[] {16, 9, 7}, new int[] {16, 16, 0}, new int[] {16, 200, 0},
                new int[] {256, 127, 129}, new int[] {256, 128, 128}, new int[] {256, 255, 1}, new int[] {256, 0, 256});
    }

    @ParameterizedTest
    @MethodSource("padCounts")
    void decodeTeaKeepsWhatThePadCountLeaves(int[] c) {
        int n = c[0];
        int expectedLength = c[2];
        byte[] plain = random(n, n + c[1]);
        plain[n - 1] = (byte) c[1];
        byte[] result = NativeUtils.DecodeTea(bcTea(true, plain));
        if (expectedLength == 0) {
            assertNull(result);
        } else {
            assertArrayEquals(Arrays.copyOf(plain, expectedLength), result);
        }
    }

    @Test
    void progressLinesGoToStandardOutputAndDecodeTeaWritesNone() {
        ChildJvm.Result result = ChildJvm.builder(EncodeAndDecode.class).run().assertSucceeded();
        List<String> expected = new ArrayList<>();
        for (int n : EncodeAndDecode.LENGTHS) {
            expected.add("\u8fdb\u5165\u52a0\u5bc6\u51fd\u6570"); // the opening line
            for (int block = 0; block < n / 8; block++) {
                expected.addAll(List.of("memcpy", "VemoCard5QNEUR72", "memcpy"));
            }
        }
        assertEquals(expected.size(), result.stdoutLines().size());
        assertEquals(expected, result.stdoutLines());
    }

    /**
     * A plaintext whose ciphertext (8 * (n / 8) + 8 bytes) would be longer than any Java
     * array is refused at once: null, and not one progress line, so the encryptor never ran.
     * 2,147,483,639 bytes would still fit; 2,147,483,640 is the shortest refused length.
     */
    @Test
    void encodeTeaRefusesPlaintextWhoseCiphertextNoArrayCanHold() {
        // A 32-bit JVM has no room for a 2 GiB array, so there the length cannot arise.
        assumeTrue("64".equals(System.getProperty("sun.arch.data.model")), "needs a 64-bit JVM");
        ChildJvm.Result result = ChildJvm.builder(EncodeLongest.class).jvmOption("-Xmx3g").run().assertSucceeded();
        assertEquals(List.of("EncodeTea of 2147483640 bytes: null"), result.stdoutLines());
    }

    /** Runs in a fresh JVM with room for a 2 GiB array; prints what EncodeTea gave for it. */
    public static final class EncodeLongest {
        public static void main(String[] args) {
            byte[] plain = new byte[Integer.MAX_VALUE / 8 * 8];
            byte[] cipher = NativeUtils.EncodeTea(plain);
            System.out.println("EncodeTea of " + plain.length + " bytes: "
                    + (cipher == null ? "null" : cipher.length + " bytes"));
        }
    }

    /** Runs in a fresh JVM: encodes and decodes a few lengths and prints nothing itself. */
    public static final class EncodeAndDecode {
        static final int[] LENGTHS = {0, 7, 16, 17, 1000, 20000};

        public static void main(String[] args) {
            for (int n : LENGTHS) {
                byte[] cipher = NativeUtils.EncodeTea(new byte[n]);
                NativeUtils.DecodeTea(cipher);
                NativeUtils.DecodeTea(new byte[16]);
            }
        }
    }
}
