package com.qlmx.jni;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.DesktopAssets;
import com.qlmx.jni.LoaderFixtures.App;
import com.qlmx.test.FaultInjection;
import com.qlmx.test.FaultInjection.Kind;
import com.qlmx.test.FaultInjection.Window;
import dalvik.system.PathClassLoader;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HexFormat;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.function.Function;
import java.util.stream.Stream;

/**
 * The fault-injection sweep, run in a child JVM per kind of fault (FaultSweepTest): every
 * native of NativeUtils and every plain export that can fail is called once as usual, then
 * with its k-th failure point of the kind failing, for k = 1, 2, ... until a call no longer
 * reaches a k-th point. Each call must hold:
 * <ul>
 * <li>it gives its failure result: a native, the injected exception (or, where native memory
 *     ran out, an OutOfMemoryError; where a read failed quietly, its failure value or an
 *     OutOfMemoryError); an export, its failure value with the injected exception pending or,
 *     for the quiet kinds, nothing pending (an export never raises one of its own);</li>
 * <li>a call that reaches no k-th point gives the usual result;</li>
 * <li>everything taken from the VM is given back (Get/Release, Push/Pop, Enter/Exit);</li>
 * <li>the slots hold their old or their new values; the module directory holds only whole
 *     module files; the app class loader's elements are all there;</li>
 * <li>the next usual call gives the usual result;</li>
 * <li>no heap block of the library's stays alive (when allocations are watched).</li>
 * </ul>
 * A crash, an abort or a hang ends the child, which the test reports with the last case
 * begun; -Xcheck:jni warnings fail it too. Lines on standard error: "> " a count, "! " a
 * failed check, "~ " the case begun.
 */
public final class FaultSweep {
    static final String VOID = NativeCases.VOID;
    static final String SECRET_0 = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";

    /** The world one call runs in: a fresh app for the loader, nothing for the rest. */
    static final class World {
        final App app;

        World(App app) {
            this.app = app;
        }
    }

    /** One native or export, its arguments bound, and its failure value. */
    record Case(String name, boolean export, boolean needsApp, Object failure, Function<World, Object> call) {}

    /** The natives' usual calls and failure values from their rows (NativeCases), then the exports'. */
    static List<Case> cases() {
        List<Case> cases = new ArrayList<>();
        for (NativeCases.Case row : NativeCases.CASES) {
            cases.add(new Case(row.name(), false, row.needsApp, row.failure, w -> row.usualCall(w.app)));
        }
        byte[] data = NativeCases.DATA;
        cases.addAll(List.of(
                exportCase("hexStringToUnsignedChar", "fail", false, "0a1B"),
                exportCase("hexStringToJByteArray2", "fail", false, (Object) new byte[] {1, 2, 3}),
                // Longer than a std::string holds without the heap.
                exportCase("byteArrayToStdString", "fail", false, (Object) "A\0B and more than fifteen bytes".getBytes()),
                exportCase("isJStringEmpty", null, false, " "),
                exportCase("isJStringBlank", null, false, " \t text "),
                exportCase("jstring2StdStringOldWay", "fail", false, "text \u4e2d"),
                exportCase("convertJStringToChars", "fail", false, "text"),
                exportCase("hexStringToJByteArray", "fail", false, "01 02 FF"),
                exportCase("hexStringToBytes", "fail", false, "0A 1b FF"),
                exportCase("split", "fail", false, "a#b##c"),
                exportCase("getAppId", "fail", false),
                exportCase("getAppKey", "fail", false),
                exportCase("getAppSecret", "fail", false),
                exportCase("getSign", "fail", false, "1700000000"),
                exportCase("doencrypt", "fail", false, data, NativeCases.KEY, NativeCases.IV),
                exportCase("doencryptECB", "fail", false, data, NativeCases.KEY),
                exportCase("VemoCard1GH5DS8A", "fail", false, (Object) data),
                exportCase("VemoCard5FG86SC4", "fail", false, (Object) NativeCases.CIPHER),
                // On a thread the caller attached itself, where FindClass does not see the
                // app's classes and the host classes come through the app class loader.
                exportCase("getSign" + ATTACHED, "fail", false, "1700000000"),
                exportCase("doencrypt" + ATTACHED, "fail", false, data, NativeCases.KEY, NativeCases.IV),
                exportCase("doencryptECB" + ATTACHED, "fail", false, data, NativeCases.KEY)));
        // loadDex takes the app's context, which only the world knows.
        cases.add(new Case("loadDex", true, true, "ok:", w -> FaultInjection.callExport("loadDex",
                new Object[] {w.app.context, LoaderFixtures.REAL_ASSET, "/" + LoaderFixtures.REAL_FILE})));
        return cases;
    }

    /** A failure value of null: the export has none, so a failure must not change its answer. */
    static Case exportCase(String name, String failure, boolean needsApp, Object... args) {
        return new Case(name, true, needsApp, failure, w -> FaultInjection.callExport(name, args));
    }

    // ---- one call and what it gave -----------------------------------------------------

    record Outcome(Object result, Throwable thrown) {
        String describe() {
            if (thrown != null) return "threw " + thrown;
            if (result instanceof byte[] bytes) return HexFormat.of().formatHex(bytes);
            return String.valueOf(result);
        }
    }

    static Outcome run(Case c, World world) {
        try {
            return new Outcome(c.call().apply(world), null);
        } catch (Throwable t) {
            return new Outcome(null, t);
        }
    }

    // ---- the state a call may touch ------------------------------------------------------

    static void resetSlots() {
        NativeUtils.setAppid("appid-0");
        NativeUtils.setAppKey("appkey-0");
        NativeUtils.setKey(SECRET_0, null);
    }

    static List<String> slots() {
        return List.of(String.valueOf(NativeUtils.getAppid()), String.valueOf(NativeUtils.getAppKey()),
                FaultInjection.callExport("getAppSecret", new Object[0]));
    }

    static final Path ROOT = Path.of(System.getProperty("java.io.tmpdir"));
    static int apps;

    /** An export case called on a thread that the harness attaches for the call. */
    static final String ATTACHED = "@attached";
    /**
     * A context whose app class loader sees the host classes, as an app's does: init with it
     * (outside the armed window) gives the library the loader that attached threads use.
     */
    static Context hostClassesContext;

    static Context hostClassesContext() throws IOException {
        if (hostClassesContext == null) {
            Path root = Files.createTempDirectory(ROOT, "fault-sweep-host-classes");
            Path assets = Files.createDirectories(root.resolve("assets"));
            hostClassesContext = new DesktopContext(root.resolve("data").toFile(), DesktopAssets.open(assets.toString()),
                    new PathClassLoader(LoaderFixtures.appJar().toString(), FaultSweep.class.getClassLoader()),
                    root.resolve("base.apk").toString());
        }
        return hostClassesContext;
    }

    static World world(Case c) {
        if (c.name().endsWith(ATTACHED)) {
            try {
                NativeUtils.init(hostClassesContext());
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
        if (!c.needsApp()) return new World(null);
        try {
            Path root = Files.createTempDirectory(ROOT, "fault-sweep-app" + (apps++));
            return new World(new App(root).withPackedAsset(LoaderFixtures.REAL_ASSET)
                    .withPackedAsset(LoaderFixtures.PASSPORT_ASSET));
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    static void removeApp(World world) {
        if (world.app == null) return;
        try (Stream<Path> files = Files.walk(world.app.root)) {
            for (Path file : files.sorted(Comparator.reverseOrder()).toList()) Files.delete(file);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** What is wrong with the module directory and the class loader; empty when nothing. */
    static List<String> loaderState(World world) {
        List<String> wrong = new ArrayList<>();
        if (world.app == null) return wrong;
        for (String name : world.app.moduleDirListing()) {
            // ShellClassLoader's lock file stays, as a lock file does; it holds nothing.
            if (name.equals(ShellClassLoader.LOCK_FILE)) continue;
            if (!Set.of(LoaderFixtures.REAL_FILE, LoaderFixtures.PASSPORT_FILE, LoaderFixtures.SHELL_FILE).contains(name)) {
                wrong.add("left in the module directory: " + name);
                continue;
            }
            String asset = name.equals(LoaderFixtures.PASSPORT_FILE) ? LoaderFixtures.PASSPORT_ASSET : LoaderFixtures.REAL_ASSET;
            byte[] whole = LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(asset)));
            if (!Arrays.equals(whole, LoaderFixtures.read(world.app.moduleDir().resolve(name)))) {
                wrong.add("module file not whole: " + name);
            }
        }
        if (world.app.elements().contains("null")) wrong.add("a null element in " + world.app.elements());
        return wrong;
    }

    // ---- the sweep -------------------------------------------------------------------------

    static int failures;

    static void fail(Case c, Kind kind, int k, String what) {
        failures++;
        System.err.println("! " + c.name() + " " + kind + " k=" + k + ": " + what);
    }

    /** Whether an outcome is the case's failure result for a failure of this kind at a point reached. */
    static String failureProblem(Case c, Kind kind, Outcome o, Outcome usual) {
        if (c.export()) {
            String text = (String) o.result();
            String expectedResult = c.failure() == null ? ((String) usual.result()).split("\\|")[0] : (String) c.failure();
            String expectedPending = kind == Kind.JNI_WITH_EXCEPTION && c.failure() != null ? "injected" : "none";
            String expected = expectedResult + "|" + expectedPending;
            return expected.equals(text) ? null : "gave " + text + ", not " + expected;
        }
        Throwable injected = FaultInjection.injected();
        switch (kind) {
            case JNI_WITH_EXCEPTION:
                return o.thrown() != null && o.thrown() == injected ? null : o.describe() + " instead of the injected exception";
            case JNI_NOTHING_PENDING:
                if (o.thrown() instanceof OutOfMemoryError) return null;
                return o.thrown() == null && Objects.equals(o.result(), c.failure()) ? null
                        : o.describe() + " instead of " + c.failure() + " or OutOfMemoryError";
            default:
                return o.thrown() instanceof OutOfMemoryError ? null : o.describe() + " instead of OutOfMemoryError";
        }
    }

    static int sweep(Case c, Kind kind, boolean watchBlocks) {
        // The usual call, twice, so that anything made once on first use is made.
        resetSlots();
        World first = world(c);
        Outcome usual = run(c, first);
        List<String> usualSlots = slots();
        removeApp(first);
        World second = world(c);
        run(c, second);
        removeApp(second);
        resetSlots();
        long liveBefore = FaultInjection.liveLibraryBlocks();

        int k = 1;
        for (;; k++) {
            System.err.println("~ " + c.name() + " " + kind + " k=" + k);
            World world = world(c);
            resetSlots();
            List<String> before = slots();
            FaultInjection.arm(kind, k);
            Outcome o = run(c, world);
            Window window = FaultInjection.disarm();
            boolean reached = window.reached(k);

            if (window.notGivenBack() != 0) fail(c, kind, k, window.notGivenBack() + " taken from the VM and not given back");
            if (reached) {
                String problem = failureProblem(c, kind, o, usual);
                if (problem != null) fail(c, kind, k, problem);
            } else if (!o.describe().equals(usual.describe())) {
                fail(c, kind, k, "with no failure gave " + o.describe() + ", not " + usual.describe());
            }
            List<String> after = slots();
            for (int i = 0; i < after.size(); i++) {
                if (!after.get(i).equals(before.get(i)) && !after.get(i).equals(usualSlots.get(i))) {
                    fail(c, kind, k, "slot " + i + " holds " + after.get(i));
                }
            }
            for (String problem : loaderState(world)) fail(c, kind, k, problem);

            resetSlots();
            Outcome next = run(c, world);
            if (!next.describe().equals(usual.describe())) fail(c, kind, k, "the next call gave " + next.describe());
            for (String problem : loaderState(world)) fail(c, kind, k, "after the next call, " + problem);
            resetSlots();
            if (watchBlocks) {
                long live = FaultInjection.liveLibraryBlocks();
                if (live != liveBefore) fail(c, kind, k, (live - liveBefore) + " heap blocks of the library's left alive");
            }
            removeApp(world);
            if (!reached) return k - 1;
        }
    }

    public static void main(String[] args) {
        Kind kind = Kind.valueOf(args[0]);
        boolean watchBlocks = FaultInjection.load();
        if (kind.allocates() && !watchBlocks) throw new IllegalStateException("the allocation shim is not preloaded");

        resetSlots();
        int total = 0;
        for (Case c : cases()) {
            int count = sweep(c, kind, watchBlocks);
            total += count;
            System.err.println("> " + (c.export() ? "export " : "native ") + c.name() + " " + kind + ": " + count);
        }
        System.err.println("> total " + kind + ": " + total + (failures == 0 ? "" : ", " + failures + " failed checks"));
        System.exit(failures == 0 ? 0 : 1);
    }

    private FaultSweep() {}
}
