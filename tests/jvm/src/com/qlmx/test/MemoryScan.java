package com.qlmx.test;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

/**
 * Finds copies of a secret in this process's own writable memory: the C heap, thread
 * stacks, the Java heap and every other private anonymous mapping (mappings larger than
 * 1 GiB, such as a sanitizer's shadow, are left out). The memory is read through the probe
 * library of {@link StackScan} (tests/jvm/probes/stack_scan.c), which reads the process's
 * memory as the process sees it, under qemu-user too.
 *
 * <p>It looks for the text's modified UTF-8 bytes, the form in which native code holds it.
 * Java holds a string with characters beyond Latin-1 as UTF-16, so for a secret made of
 * such characters Java's own copies (the strings a test passes, what a host class received)
 * never match, and every match is a native copy. The bytes looked for are never stored in
 * the clear either: the scan keeps them masked. A copy is a run of at least {@link #MIN_RUN}
 * bytes (or the run given to {@link #ofMasked}) that equals a stretch of the secret's bytes,
 * so a copy whose first bytes the allocator overwrote when it was freed is found too.
 *
 * <pre>
 *   MemoryScan scan = MemoryScan.of(secret);
 *   List&lt;MemoryScan.Copy&gt; copies = scan.find();
 * </pre>
 */
public final class MemoryScan {
    /** The shortest run of the secret's bytes that counts as a copy. */
    public static final int MIN_RUN = 16;

    private static final int MASK = 0xA5;
    private static final long LARGEST_MAPPING = 1L << 30;
    private static final int CHUNK = 1 << 20;

    /** A copy: where it starts and how many of the secret's bytes it holds in a row. */
    public record Copy(long address, int length) {
        @Override
        public String toString() {
            return length + " bytes at 0x" + Long.toHexString(address);
        }
    }

    private final byte[] masked;
    private final int minRun;
    // The hashes of the masked four-byte prefixes of every stretch of minRun bytes, as bits.
    private final long[] prefixSeen = new long[(1 << 16) / 64];
    /**
     * The first four bytes of every run looked for, masked, sorted: what a position that
     * passes the hash must start with. Without it a common four bytes of memory (zeros, say)
     * whose hash a run's shares would send every position of that memory through
     * {@link #longestRunAt}, and a scan of the whole process would take minutes.
     */
    private final int[] prefixes;

    private MemoryScan(byte[] masked, int minRun) {
        this.masked = masked;
        this.minRun = minRun;
        int[] starts = new int[masked.length - minRun + 1];
        for (int k = 0; k + minRun <= masked.length; k++) {
            starts[k] = prefix(masked, k);
            int h = hash(starts[k]);
            prefixSeen[h >>> 6] |= 1L << h;
        }
        Arrays.sort(starts);
        this.prefixes = starts;
    }

    /** A scan for the modified UTF-8 bytes of {@code secret}, which has no character U+0000. */
    public static MemoryScan of(String secret) {
        if (secret.indexOf('\0') >= 0) {
            throw new IllegalArgumentException("a secret without U+0000");
        }
        byte[] masked = new byte[3 * secret.length()];
        int n = 0;
        for (int i = 0; i < secret.length(); i++) {
            char c = secret.charAt(i);
            if (c < 0x80) {
                masked[n++] = mask(c);
            } else if (c < 0x800) {
                masked[n++] = mask(0xC0 | c >> 6);
                masked[n++] = mask(0x80 | c & 0x3F);
            } else {
                masked[n++] = mask(0xE0 | c >> 12);
                masked[n++] = mask(0x80 | c >> 6 & 0x3F);
                masked[n++] = mask(0x80 | c & 0x3F);
            }
        }
        if (n < MIN_RUN) {
            throw new IllegalArgumentException("a secret of at least " + MIN_RUN + " bytes");
        }
        byte[] exact = new byte[n];
        System.arraycopy(masked, 0, exact, 0, n);
        return new MemoryScan(exact, MIN_RUN);
    }

    /**
     * A scan for bytes given masked (each XOR 0xA5, as {@link StackScan#watch} takes them), so
     * that the scanning process never holds them in the clear; a copy is a run of at least
     * {@code minRun} of them (at least 8, so that a run is no accident in a whole heap).
     */
    public static MemoryScan ofMasked(byte[] masked, int minRun) {
        if (minRun < 8 || masked.length < minRun) {
            throw new IllegalArgumentException("a run of at least 8 bytes, and no longer than the bytes");
        }
        return new MemoryScan(masked.clone(), minRun);
    }

    /** The bytes looked for, masked (each XOR 0xA5), as {@link StackScan#watch} takes them. */
    public byte[] masked() {
        return masked.clone();
    }

    /** Every copy in the process's writable memory now, lowest address first. */
    public List<Copy> find() throws IOException {
        return findAll(List.of(this)).get(0);
    }

    /**
     * The copies of each scan's bytes, in one reading of the memory for all of them (reading
     * is what takes the time, under an emulator above all): for each scan, its copies lowest
     * address first.
     */
    public static List<List<Copy>> findAll(List<MemoryScan> scans) throws IOException {
        StackScan.load();
        List<List<Copy>> copies = new ArrayList<>();
        int overlap = 0;
        for (MemoryScan scan : scans) {
            copies.add(new ArrayList<>());
            overlap = Math.max(overlap, scan.masked.length);
        }
        // The memory read passes through this one native buffer only (a direct buffer,
        // which the probe fills with no copy on the Java heap or in the C heap), and is
        // zeroed after each chunk, so the scan leaves no copy of its own behind. A page
        // unmapped since the mappings were read reads as zeros.
        ByteBuffer buffer = ByteBuffer.allocateDirect(CHUNK);
        try {
            for (long[] range : writableRanges()) {
                long[] skipUntil = new long[scans.size()];
                Arrays.fill(skipUntil, range[0]);
                for (long at = range[0]; at < range[1]; at += CHUNK - overlap) {
                    int length = (int) Math.min(CHUNK, range[1] - at);
                    if (read(at, buffer, length) != length) {
                        throw new IOException("the probe cannot read this process's memory");
                    }
                    for (int i = 0; i < scans.size(); i++) {
                        skipUntil[i] = scans.get(i).scanChunk(buffer, length, at, skipUntil[i], copies.get(i));
                    }
                    zero(buffer);
                    if (at + length >= range[1]) {
                        break;
                    }
                }
            }
        } finally {
            zero(buffer);
        }
        return copies;
    }

    private long scanChunk(ByteBuffer buffer, int length, long base, long skipUntil, List<Copy> copies) {
        for (int p = (int) Math.max(0, skipUntil - base); p + minRun <= length; p++) {
            int start = prefix(buffer, p);
            int h = hash(start);
            if ((prefixSeen[h >>> 6] & 1L << h) == 0 || Arrays.binarySearch(prefixes, start) < 0) {
                continue;
            }
            int run = longestRunAt(buffer, p, length);
            if (run >= minRun) {
                copies.add(new Copy(base + p, run));
                skipUntil = base + p + run;
                p += run - 1;
            }
        }
        return skipUntil;
    }

    private static void zero(ByteBuffer buffer) {
        buffer.clear();
        for (int i = 0; i < buffer.capacity(); i += 8) {
            buffer.putLong(i, 0);
        }
    }

    /** The longest stretch of the secret's bytes that the buffer holds from {@code p} on. */
    private int longestRunAt(ByteBuffer buffer, int p, int length) {
        int best = 0;
        for (int k = 0; k + minRun <= masked.length; k++) {
            int n = 0;
            while (k + n < masked.length && p + n < length && (byte) (buffer.get(p + n) ^ MASK) == masked[k + n]) {
                n++;
            }
            best = Math.max(best, n);
        }
        return best;
    }

    /** The masked form of the four bytes at {@code at}, as one int. */
    private static int prefix(ByteBuffer memory, int at) {
        return memory.getInt(at) ^ MASK * 0x01010101;
    }

    private static int prefix(byte[] masked, int at) {
        return (masked[at] & 0xFF) << 24 | (masked[at + 1] & 0xFF) << 16 | (masked[at + 2] & 0xFF) << 8
                | masked[at + 3] & 0xFF;
    }

    /** A 16-bit hash of four bytes. */
    private static int hash(int fourBytes) {
        return (fourBytes * 0x9E3779B1) >>> 16;
    }

    /** Copies {@code length} bytes of this process's memory at {@code address} into {@code into}. */
    private static native int read(long address, ByteBuffer into, int length);

    private static byte mask(int b) {
        return (byte) (b ^ MASK);
    }

    /**
     * The private writable mappings that are anonymous, the C heap or a stack, each once, lowest
     * first. The kernel writes /proc/self/maps a page of lines per read, so while other threads of
     * the process map and unmap memory, a mapping can be listed twice (the listing resumes after
     * the last address it gave, and a mapping that grew meanwhile is listed again); ranges that
     * overlap are joined, so no copy is counted twice.
     */
    private static List<long[]> writableRanges() throws IOException {
        List<long[]> listed = new ArrayList<>();
        for (String line : Files.readAllLines(Path.of("/proc/self/maps"))) {
            String[] fields = line.trim().split("\\s+", 6);
            String path = fields.length == 6 ? fields[5] : "";
            if (!fields[1].startsWith("rw") || fields[1].charAt(3) != 'p') {
                continue;
            }
            if (!path.isEmpty() && !path.equals("[heap]") && !path.startsWith("[stack")) {
                continue;
            }
            String[] bounds = fields[0].split("-");
            long start = Long.parseUnsignedLong(bounds[0], 16);
            long end = Long.parseUnsignedLong(bounds[1], 16);
            if (end - start <= LARGEST_MAPPING) {
                listed.add(new long[] {start, end});
            }
        }
        listed.sort(Comparator.comparingLong(range -> range[0]));
        List<long[]> ranges = new ArrayList<>();
        for (long[] range : listed) {
            long[] last = ranges.isEmpty() ? null : ranges.get(ranges.size() - 1);
            if (last != null && range[0] < last[1]) {
                last[1] = Math.max(last[1], range[1]);
            } else {
                ranges.add(range);
            }
        }
        return ranges;
    }
}
