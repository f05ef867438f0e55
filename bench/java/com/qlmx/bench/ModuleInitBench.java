package com.qlmx.bench;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.DesktopAssets;
import com.qlmx.jni.NativeUtils;
import dalvik.system.PathClassLoader;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.stream.Stream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

/**
 * init with a large core module (a 64 MiB payload: a jar of incompressible bytes), the
 * way an app starts: cold (no module file yet, or one of an older asset), warm (the file
 * of an earlier start), warm with the file out of the page cache (as after a reboot), and
 * both with another process of the app stopped while it holds the module directory's lock
 * and the lock of its own temporary file. For each: the median time of init and what the
 * process wrote and read meanwhile (/proc/self/io: bytes through write and read calls,
 * bytes that reached the storage layer, write and read calls). Results go to standard
 * error.
 *
 * <p>Usage: {@code ModuleInitBench WORK_DIR [once cold|warm]}; with "once" it runs init a
 * single time in that state, between two marker look-ups that a system call tracer can find
 * (module_init_syscalls.sh counts the calls between them).
 */
public final class ModuleInitBench {
    static final int PAYLOAD_MIB = 64;
    static final int RUNS = 7;
    static final String MODULE_FILE = "qx_real_core.zip";

    public static void main(String[] args) throws Exception {
        Path work = Path.of(args[0]);
        Path appRoot = prepareApp(work);
        Context context = context(appRoot);
        Path moduleDir = appRoot.resolve("data").resolve("app_.dex");
        if (args.length > 2 && args[1].equals("once")) {
            NativeUtils.init(context);  // what runs only once in a process is done before
            if (args[2].equals("cold")) clear(moduleDir);
            Files.exists(Path.of("/vemo-bench-marker-begin"));
            NativeUtils.init(context);
            Files.exists(Path.of("/vemo-bench-marker-end"));
            return;
        }
        NativeUtils.init(context);  // the JIT and the class loaders settle

        System.err.printf("init with a %d MiB module, median of %d runs (the states take turns):%n", PAYLOAD_MIB, RUNS);
        System.err.printf("  %-44s %9s %11s %11s %11s %8s %8s%n", "", "ms", "wchar", "write_bytes", "rchar",
                "syscw", "syscr");
        Files.createDirectories(moduleDir);
        Path stopped = moduleDir.resolve(".vemoCpp-St0ppedWr1ter000.tmp");
        List<State> states = List.of(
                new State("cold (no module file)", () -> clear(moduleDir), false),
                new State("warm (the file of an earlier start)", () -> {}, false),
                new State("warm, the file out of the page cache", () -> evict(moduleDir.resolve(MODULE_FILE)), false),
                new State("cold, a stopped writer holding its locks", () -> clear(moduleDir), true),
                new State("warm, a stopped writer holding its locks", () -> {}, true));
        List<List<Sample>> samples = new ArrayList<>();
        for (State state : states) samples.add(new ArrayList<>());
        for (int run = 0; run < RUNS; run++) {
            for (int i = 0; i < states.size(); i++) {
                State state = states.get(i);
                Process holder = state.locked() ? holdLocks(moduleDir, stopped) : null;
                try {
                    samples.get(i).add(sample(state.before(), context));
                } finally {
                    if (holder != null) end(holder);
                }
            }
        }
        for (int i = 0; i < states.size(); i++) report(states.get(i).name(), samples.get(i));
    }

    record State(String name, Step before, boolean locked) {}

    interface Step {
        void run() throws Exception;
    }

    /** The app: assets with the packed module, made once and kept in WORK_DIR. */
    static Path prepareApp(Path work) throws Exception {
        Path root = work.resolve("app");
        Path asset = root.resolve("assets").resolve("real_encode.qlmx");
        if (!Files.exists(asset)) {
            Files.createDirectories(asset.getParent());
            Random random = new Random(64);
            byte[] chunk = new byte[1 << 20];
            try (OutputStream out = Files.newOutputStream(asset)) {
                byte[] frame = new byte[1024];
                out.write(frame);
                ZipOutputStream zip = new ZipOutputStream(out);
                zip.setLevel(0);
                zip.putNextEntry(new ZipEntry("payload.bin"));
                for (int i = 0; i < PAYLOAD_MIB; i++) {
                    random.nextBytes(chunk);
                    zip.write(chunk);
                }
                zip.closeEntry();
                zip.finish();
                out.write(frame);
            }
        }
        return root;
    }

    static Context context(Path root) {
        return new DesktopContext(root.resolve("data").toFile(), DesktopAssets.open(root.resolve("assets").toString()),
                new PathClassLoader("", ModuleInitBench.class.getClassLoader()), root.resolve("base.apk").toString());
    }

    static void clear(Path moduleDir) throws Exception {
        if (!Files.isDirectory(moduleDir)) return;
        try (Stream<Path> files = Files.list(moduleDir)) {
            for (Path file : files.filter(p -> p.getFileName().toString().startsWith("qx_")).toList()) {
                Files.delete(file);
            }
        }
    }

    /** Drops the file's pages from the page cache (posix_fadvise DONTNEED, through dd). */
    static void evict(Path file) throws Exception {
        Process dd = new ProcessBuilder("dd", "if=" + file, "iflag=nocache", "count=0", "status=none")
                .redirectErrorStream(true).start();
        dd.getInputStream().readAllBytes();
        dd.waitFor();
    }

    static Process holdLocks(Path... paths) throws Exception {
        List<String> command = new ArrayList<>();
        for (Path path : paths) command.addAll(List.of("flock", "--exclusive", path.toString()));
        command.addAll(List.of("sh", "-c", "echo locked; exec sleep 600"));
        Process holder = new ProcessBuilder(command).redirectErrorStream(true).start();
        new BufferedReader(new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8)).readLine();
        return holder;
    }

    static Map<String, Long> io() throws Exception {
        Map<String, Long> counters = new HashMap<>();
        for (String line : Files.readAllLines(Path.of("/proc/self/io"))) {
            String[] parts = line.split(":\\s*");
            counters.put(parts[0], Long.parseLong(parts[1].trim()));
        }
        return counters;
    }

    /** One timed init and what the process wrote and read meanwhile. */
    record Sample(double millis, long[] counters) {}

    static final String[] COUNTERS = {"wchar", "write_bytes", "rchar", "syscw", "syscr"};

    static Sample sample(Step before, Context context) throws Exception {
        before.run();
        System.gc();
        Map<String, Long> start = io();
        long t0 = System.nanoTime();
        NativeUtils.init(context);
        long t1 = System.nanoTime();
        Map<String, Long> end = io();
        long[] counters = new long[COUNTERS.length];
        for (int i = 0; i < COUNTERS.length; i++) counters[i] = end.get(COUNTERS[i]) - start.get(COUNTERS[i]);
        return new Sample((t1 - t0) / 1e6, counters);
    }

    static void end(Process holder) throws InterruptedException {
        holder.descendants().forEach(ProcessHandle::destroyForcibly);
        holder.destroyForcibly();
        holder.waitFor();
    }

    static double median(double[] values) {
        double[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    static long median(long[] values) {
        long[] sorted = values.clone();
        Arrays.sort(sorted);
        return sorted[sorted.length / 2];
    }

    static void report(String what, List<Sample> samples) {
        double[] millis = samples.stream().mapToDouble(Sample::millis).toArray();
        long[] medians = new long[COUNTERS.length];
        for (int i = 0; i < COUNTERS.length; i++) {
            int counter = i;
            medians[i] = median(samples.stream().mapToLong(s -> s.counters()[counter]).toArray());
        }
        System.err.printf("  %-44s %9.1f %11d %11d %11d %8d %8d%n", what, median(millis), medians[0], medians[1],
                medians[2], medians[3], medians[4]);
    }

    private ModuleInitBench() {}
}
