package com.qlmx.bench;

import com.qlmx.jni.NativeUtils;
import java.util.Arrays;
import java.util.HexFormat;
import java.util.Random;
import java.util.function.Supplier;
import org.bouncycastle.crypto.engines.TEAEngine;
import org.bouncycastle.crypto.params.KeyParameter;

/**
 * The JNI path of the TEA codec from Java: EncodeTea and DecodeTea of 64 KiB next to
 * Bouncy Castle's TEA engine doing the same work in Java (padding, whole blocks, and on
 * decryption dropping the pad). Checks the bytes first, then measures each side for a
 * few rounds after a warm-up and keeps the best round. Results go to standard error;
 * standard output (EncodeTea's progress lines) is meant for /dev/null.
 *
 * <p>Usage: {@code TeaJniBench} with {@code -Dvemo.bench.codecKey=<32 hex digits>}.
 */
public final class TeaJniBench {
    private static final int BYTES = 64 * 1024;
    private static final long WARMUP_NANOS = 2_000_000_000L;
    private static final long ROUND_NANOS = 500_000_000L;
    private static final int ROUNDS = 6;

    private static volatile Object sink;

    public static void main(String[] args) {
        byte[] key = HexFormat.of().parseHex(System.getProperty("vemo.bench.codecKey"));
        byte[] plain = new byte[BYTES];
        new Random(1).nextBytes(plain);

        byte[] ours = NativeUtils.EncodeTea(plain);
        byte[] theirs = bcEncode(key, plain);
        if (!Arrays.equals(ours, theirs) || !Arrays.equals(NativeUtils.DecodeTea(ours), bcDecode(key, theirs))) {
            throw new AssertionError("EncodeTea/DecodeTea and Bouncy Castle's TEA differ");
        }

        double encodeOurs = rate(() -> NativeUtils.EncodeTea(plain));
        double encodeBc = rate(() -> bcEncode(key, plain));
        double decodeOurs = rate(() -> NativeUtils.DecodeTea(ours));
        double decodeBc = rate(() -> bcDecode(key, theirs));

        System.err.printf("TEA over JNI, 64 KiB, best of %d rounds (MB/s):%n", ROUNDS);
        System.err.printf("  %-40s %9.1f%n", "EncodeTea (progress lines to stdout)", encodeOurs);
        System.err.printf("  %-40s %9.1f%n", "Bouncy Castle TEA encrypt + padding", encodeBc);
        System.err.printf("  %-40s %9.1f%n", "DecodeTea", decodeOurs);
        System.err.printf("  %-40s %9.1f%n", "Bouncy Castle TEA decrypt + unpadding", decodeBc);
        System.err.printf("ratios:%n");
        System.err.printf("  %-52s %6.2f  (target >= 1.00)%n", "EncodeTea / Bouncy Castle", encodeOurs / encodeBc);
        System.err.printf("  %-52s %6.2f  (target >= 2.50)%n", "DecodeTea / Bouncy Castle", decodeOurs / decodeBc);
    }

    static byte[] bcEncode(byte[] key, byte[] plain) {
        TEAEngine engine = new TEAEngine();
        engine.init(true, new KeyParameter(key));
        int whole = plain.length / 8 * 8;
        byte[] out = new byte[whole + 8];
        for (int off = 0; off < whole; off += 8) {
            engine.processBlock(plain, off, out, off);
        }
        byte[] last = Arrays.copyOfRange(plain, whole, whole + 8);
        last[7] = (byte) (8 - plain.length % 8);
        engine.processBlock(last, 0, out, whole);
        return out;
    }

    static byte[] bcDecode(byte[] key, byte[] cipher) {
        TEAEngine engine = new TEAEngine();
        engine.init(false, new KeyParameter(key));
        byte[] out = new byte[cipher.length];
        for (int off = 0; off < cipher.length; off += 8) {
            engine.processBlock(cipher, off, out, off);
        }
        int length = cipher.length - (out[cipher.length - 1] & 0xff);
        return length <= 0 ? null : Arrays.copyOf(out, length);
    }

    /** Best throughput in MB/s (10^6 bytes per second) over ROUNDS rounds after a warm-up. */
    static double rate(Supplier<byte[]> work) {
        run(work, WARMUP_NANOS);
        double best = 0;
        for (int round = 0; round < ROUNDS; round++) {
            best = Math.max(best, run(work, ROUND_NANOS));
        }
        return best;
    }

    static double run(Supplier<byte[]> work, long nanos) {
        long start = System.nanoTime();
        long calls = 0;
        long now;
        do {
            sink = work.get();
            calls++;
            now = System.nanoTime();
        } while (now - start < nanos);
        return (double) calls * BYTES / ((now - start) / 1e9) / 1e6;
    }

    private TeaJniBench() {}
}
