package com.qlmx.races;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.DesktopAssets;
import com.qlmx.jni.NativeUtils;
import dalvik.system.PathClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import java.util.concurrent.CyclicBarrier;

/**
 * Every native of NativeUtils and every plain export of libvemoCpp.so, called from many
 * threads at once on one app, for ThreadSanitizer to watch (the tsan preset): each thread
 * runs rounds of all the calls in an order of its own. The library's own code and the
 * desktop stand-ins are instrumented; the JVM is not, and its reports are suppressed by
 * library name (tsan.supp).
 *
 * <pre>
 *   java ... com.qlmx.races.RaceStress FIXTURES_DIR THREADS ROUNDS [plant]
 * </pre>
 *
 * FIXTURES_DIR holds the packed modules (assets/) and the app's jar; "plant" adds a helper
 * call with a data race on purpose, which the check must report.
 */
public final class RaceStress {
    static final byte[] BLOCK = HexFormat.of().parseHex("00112233445566778899aabbccddeeff");
    static final String SECRET = "0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0";

    /** The plain exports by group, on this thread (and 3 on an attached one); 5 is JNI_OnUnload. */
    static native void callExports(int which, Context context, String text, byte[] block);

    /** The planted race: a counter that every thread bumps without a lock. */
    static native void bumpUnguarded();

    static native void discardStandardOutput();

    static List<Runnable> calls(Context context, String bundle, byte[] cipher, byte[] wlt) {
        List<Runnable> calls = new ArrayList<>(List.of(
                () -> NativeUtils.init(context),
                () -> NativeUtils.init3(context),
                NativeUtils::loadDexFile,
                () -> NativeUtils.setAppid("appid-" + Thread.currentThread().getId()),
                NativeUtils::getAppid,
                () -> NativeUtils.setAppKey("appkey-" + Thread.currentThread().getId()),
                NativeUtils::getAppKey,
                () -> NativeUtils.setKey(SECRET, null),
                NativeUtils::isKey,
                () -> NativeUtils.buildEncodeKey(bundle),
                () -> NativeUtils.sign(null, "1700000000"),
                () -> NativeUtils.EncodeTea(BLOCK),
                () -> NativeUtils.DecodeTea(cipher),
                () -> NativeUtils.doencrypt(true, BLOCK, BLOCK, BLOCK),
                () -> NativeUtils.doencryptSelf(true, BLOCK),
                () -> NativeUtils.doencryptLocal(false, BLOCK),
                () -> NativeUtils.wltToBmp(wlt, new byte[38862])));
        for (int group = 0; group <= 5; group++) {
            int which = group;
            calls.add(() -> callExports(which, context, "1700000000", BLOCK));
        }
        return calls;
    }

    public static void main(String[] args) throws Exception {
        Path fixtures = Path.of(args[0]);
        int threads = Integer.parseInt(args[1]);
        int rounds = Integer.parseInt(args[2]);
        boolean plant = args.length > 3 && args[3].equals("plant");
        Path work = Files.createTempDirectory("vemo-race-stress");
        System.load(System.getProperty("vemo.races.exports"));
        discardStandardOutput();

        Path appAssets = Files.createDirectories(work.resolve("assets"));
        for (String asset : List.of("real_encode.qlmx", "passport_encode.qlmx")) {
            Files.copy(fixtures.resolve("assets").resolve(asset), appAssets.resolve(asset));
        }
        // The app class loader sees the host classes, as an app's does.
        Context context = new DesktopContext(work.resolve("data").toFile(), DesktopAssets.open(appAssets.toString()),
                new PathClassLoader(fixtures.resolve("fixture-app.jar").toString(),
                        RaceStress.class.getClassLoader()), work.resolve("base.apk").toString());
        NativeUtils.setAppid("appid");
        NativeUtils.setAppKey("appkey");
        NativeUtils.setKey(SECRET, null);
        NativeUtils.init(context);
        byte[] cipher = NativeUtils.EncodeTea(BLOCK);
        String bundle = HexFormat.of().formatHex(NativeUtils.EncodeTea(("appid#appkey#" + SECRET).getBytes()));
        byte[] wlt = new byte[1024];

        CyclicBarrier start = new CyclicBarrier(threads);
        List<Thread> workers = new ArrayList<>();
        List<Throwable> failures = Collections.synchronizedList(new ArrayList<>());
        for (int t = 0; t < threads; t++) {
            long seed = t;
            Thread worker = new Thread(() -> {
                try {
                    List<Runnable> calls = calls(context, bundle, cipher, wlt);
                    Random order = new Random(seed);
                    start.await();
                    for (int round = 0; round < rounds; round++) {
                        Collections.shuffle(calls, order);
                        for (Runnable call : calls) {
                            try {
                                call.run();
                            } catch (RuntimeException fromAHostClass) {
                                // SM4Util refuses a key that JNI_OnUnload emptied meanwhile.
                            }
                            if (plant) bumpUnguarded();
                        }
                    }
                } catch (Throwable e) {
                    failures.add(e);
                }
            }, "race-stress-" + t);
            worker.start();
            workers.add(worker);
        }
        for (Thread worker : workers) {
            worker.join();
        }
        if (!failures.isEmpty()) {
            throw new AssertionError("a thread failed", failures.get(0));
        }
        System.err.println("race stress: " + threads + " threads, " + rounds + " rounds of "
                + calls(context, bundle, cipher, wlt).size() + " calls each");
        try (var files = Files.walk(work)) {
            for (Path file : files.sorted(java.util.Comparator.reverseOrder()).toList()) {
                Files.delete(file);
            }
        }
    }

    private RaceStress() {}
}
