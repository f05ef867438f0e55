package com.qlmx.jni;

import static com.qlmx.jni.LoaderFixtures.PASSPORT_ASSET;
import static com.qlmx.jni.LoaderFixtures.PASSPORT_FILE;
import static com.qlmx.jni.LoaderFixtures.REAL_ASSET;
import static com.qlmx.jni.LoaderFixtures.REAL_FILE;
import static com.qlmx.jni.LoaderFixtures.SHELL_FILE;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import android.content.Context;
import android.content.DesktopContext;
import com.qlmx.jni.LoaderFixtures.App;
import com.qlmx.test.BuildSettings;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.TestPaths;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.util.Arrays;
import java.util.Comparator;
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** The module loader where a fresh process matters: the log, a later run, init3's arguments, long arrays. */
class ModuleLoaderProcessTest {
    @TempDir
    Path temp;

    /** Builds the fixture app at args[1] with args[2] app elements and calls args[0] once; prints the tags. */
    public static final class RunNative {
        public static void main(String[] args) {
            App app = new App(Path.of(args[1]), Integer.parseInt(args[2]));
            if (args[0].equals("init")) {
                NativeUtils.init(app.context);
            } else {
                NativeUtils.init3(app.context);
            }
            System.out.println("elements " + ModuleLoaderTest.tags(app.elements()).size());
            System.out.println("first " + ModuleLoaderTest.tags(app.elements()).get(0));
            System.out.println("origin " + app.origin("Origin"));
        }
    }

    /** Runs init, then prints where the platform libraries were mapped from. */
    public static final class ShowPlatformLibraries {
        public static void main(String[] args) throws Exception {
            App app = new App(Path.of(args[0])).withPackedAsset(REAL_ASSET);
            NativeUtils.init(app.context);
            System.out.println("origin " + app.origin("Origin"));
            Files.readAllLines(Path.of("/proc/self/maps")).stream()
                    .filter(line -> line.endsWith("/liblog.so") || line.endsWith("/libandroid.so"))
                    .map(line -> line.substring(line.indexOf('/')))
                    .distinct().sorted().forEach(System.out::println);
        }
    }

    @Test
    void theLibraryFindsItsPlatformLibrariesBesideItWhereverItIsCopied() throws Exception {
        Path libs = Files.createDirectories(temp.resolve("copied-lib"));
        for (String name : List.of("libvemoCpp.so", "liblog.so", "libandroid.so")) {
            Files.copy(TestPaths.libraryDir().resolve(name), libs.resolve(name));
        }
        // LD_LIBRARY_PATH (set for the sanitizer build) would be searched before the run path.
        List<String> out = ChildJvm.builder(ShowPlatformLibraries.class).libraryPath(libs.toString())
                .withoutEnv("LD_LIBRARY_PATH")
                .args(temp.resolve("app").toString()).run().assertSucceeded().stdoutLines();
        assertEquals(List.of("origin real", libs.resolve("libandroid.so").toString(), libs.resolve("liblog.so").toString()),
                out);
    }

    static Stream<Arguments> platformLevels() {
        return Stream.of("init", "init3").flatMap(nativeMethod -> Stream.of(
                Arguments.of(nativeMethod, "ro.build.version.sdk=21\n", 21),
                Arguments.of(nativeMethod, "ro.product.model=x\nro.build.version.sdk=34\n", 34),
                Arguments.of(nativeMethod, "ro.product.model=x\n", 0),
                Arguments.of(nativeMethod, "ro.build.version.sdk=unknown\n", 0),
                Arguments.of(nativeMethod, null, 0)));
    }

    @ParameterizedTest(name = "{0} with properties {1}")
    @MethodSource("platformLevels")
    void eachCallWritesExactlyOneDebugLineWithThePlatformLevel(String nativeMethod, String properties, int level)
            throws Exception {
        new App(temp.resolve("app")).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        Path log = temp.resolve("log.txt");
        Path props = temp.resolve("build.prop");
        if (properties != null) {
            Files.writeString(props, properties);
        }
        ChildJvm.builder(RunNative.class)
                .args(nativeMethod, temp.resolve("app").toString(), "1")
                .env("VEMO_LOG_FILE", log.toString())
                .env("VEMO_SYSTEM_PROPERTIES", props.toString())
                .run().assertSucceeded();
        assertEquals(List.of("D/VEMOCPP: Android sdk_verison = " + level), Files.readAllLines(log));
    }

    @Test
    void aLaterProcessWithAChangedAssetReplacesTheModuleFile() throws Exception {
        Path root = temp.resolve("app");
        App app = new App(root).withPackedAsset(REAL_ASSET);
        List<String> first = ChildJvm.builder(RunNative.class).args("init", root.toString(), "1").run()
                .assertSucceeded().stdoutLines();
        assertEquals("origin real", first.get(2));

        // An app update: the real module's asset now holds another module.
        byte[] updated = LoaderFixtures.read(LoaderFixtures.packedAsset(PASSPORT_ASSET));
        app.withAsset(REAL_ASSET, updated);
        List<String> second = ChildJvm.builder(RunNative.class).args("init", root.toString(), "1").run()
                .assertSucceeded().stdoutLines();
        assertEquals("origin passport", second.get(2));
        assertArrayEquals(LoaderFixtures.payloadOf(updated), LoaderFixtures.read(app.moduleDir().resolve(REAL_FILE)));
        assertEquals(List.of(REAL_FILE), app.moduleDirListing());
        assertEquals("r--r--r--", app.moduleFileMode(REAL_FILE));
    }

    @Test
    void aLongAppElementArraySplicesWithoutJniWarnings() {
        Path root = temp.resolve("app");
        new App(root).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        for (String nativeMethod : List.of("init", "init3")) {
            List<String> out = ChildJvm.builder(RunNative.class).args(nativeMethod, root.toString(), "700").run()
                    .assertSucceeded().stdoutLines();
            int modules = nativeMethod.equals("init") ? 2 : 1;
            assertEquals(List.of("elements " + (700 + modules),
                    "first " + (nativeMethod.equals("init") ? "passport" : "shell"),
                    "origin " + (nativeMethod.equals("init") ? "passport" : "real")), out, nativeMethod);
        }
    }

    /**
     * A child JVM that runs init once for {@code app}, with the file creation probe
     * (tests/jvm/probes) watching its module directory and refusing {@code refused}.
     */
    static ChildJvm.Builder initUnderProbe(App app, String refused) {
        return ChildJvm.builder(RunNative.class)
                .preload(BuildSettings.fileCreationProbe())
                .env("VEMO_PROBE_DIR", app.moduleDir().toString())
                .env("VEMO_PROBE_REFUSE", refused)
                .args("init", app.root.toString(), "1");
    }

    /** How the library can come to create a module file, as the probe lets it. */
    record CreationWay(String name, String refused, int nameless, int named) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<CreationWay> creationWays() {
        return Stream.of(
                new CreationWay("nameless, then linked", "", 2, 0),
                new CreationWay("named, without O_TMPFILE", "O_TMPFILE", 0, 2),
                new CreationWay("named, when a nameless file cannot be linked", "linkat", 2, 2));
    }

    /** A fork at any moment of init must not inherit a module file's descriptor. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("creationWays")
    void everyModuleFileDescriptorIsCloseOnExecFromItsCreation(CreationWay way) throws Exception {
        App app = new App(temp.resolve("app")).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        ChildJvm.Result result = initUnderProbe(app, way.refused()).run().assertSucceeded();

        List<String> creations = result.stderr().lines().filter(line -> line.startsWith("file-creation-probe: "))
                .filter(line -> !line.startsWith("file-creation-probe: flock ")).toList();
        assertEquals(List.of(), creations.stream().filter(line -> !line.contains(" close-on-exec ")).toList());
        String directory = " " + app.moduleDir();
        assertEquals(way.nameless(), creations.stream().filter(line -> line.endsWith(directory)).count(),
                creations::toString);
        assertEquals(way.named(), creations.stream().filter(line -> line.contains(directory + "/.vemoCpp-")).count(),
                creations::toString);
        assertEquals(List.of("elements 3", "first passport", "origin passport"), result.stdoutLines());
        assertEquals(List.of(PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
        assertArrayEquals(LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET))),
                LoaderFixtures.read(app.moduleDir().resolve(REAL_FILE)));
    }

    /** The probe's lines of a run: files created in the module directory, and flocks taken there. */
    static List<String> probeLines(ChildJvm.Result result, String kind) {
        return result.stderr().lines().filter(line -> line.startsWith("file-creation-probe: " + kind)).toList();
    }

    /**
     * The second start of an app in a new process, as on every launch after the first: the
     * module files hold the payloads, so init creates no file in the module directory and
     * takes no lock there.
     */
    @Test
    void aWarmStartCreatesNoFileAndTakesNoLock() {
        App app = new App(temp.resolve("app")).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        ChildJvm.Result cold = initUnderProbe(app, "").run().assertSucceeded();
        assertEquals(2, probeLines(cold, "open").size(), cold::stderr);

        ChildJvm.Result warm = initUnderProbe(app, "").run().assertSucceeded();
        assertEquals(List.of(), probeLines(warm, ""), warm::stderr);
        assertEquals(List.of("elements 3", "first passport", "origin passport"), warm.stdoutLines());
        assertEquals(List.of(PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
    }

    /**
     * A stopped writer of another process holds the lock on its temporary file and the
     * directory lock of earlier builds: init takes no lock it could wait for (each flock it
     * tries is non-blocking, once per file) and still writes and loads both modules.
     */
    @Test
    void aStoppedWritersLocksAreNeverWaitedFor() throws Exception {
        App app = new App(temp.resolve("app")).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        Files.createDirectories(app.moduleDir());
        String stopped = ".vemoCpp-St0ppedWr1ter000.tmp";
        Process holder = ModuleLoaderTest.holdLocks(app.moduleDir(), app.moduleDir().resolve(stopped));
        ChildJvm.Result result;
        try {
            result = initUnderProbe(app, "").run().assertSucceeded();
        } finally {
            ModuleLoaderTest.end(holder);
        }
        List<String> locks = probeLines(result, "flock ");
        assertEquals(List.of(), locks.stream().filter(line -> !line.contains(" nonblocking ")).toList(), result::stderr);
        // Per module: the sweep's try on the stopped writer's file, and the writer's own lock.
        assertEquals(2, locks.stream().filter(line -> line.endsWith("/" + stopped)).count(), result::stderr);
        assertEquals(4, locks.size(), result::stderr);
        assertEquals(List.of("elements 3", "first passport", "origin passport"), result.stdoutLines());
        assertEquals(List.of(stopped, PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
    }

    /** A moment at which the probe kills a writer, and what that leaves in the directory. */
    record Kill(String name, String refused, String moment, int leftBehind) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Kill> kills() {
        return Stream.of(
                new Kill("while the file has no name", "", "created", 0),
                new Kill("between naming the file and renaming it", "", "linked", 1),
                new Kill("while writing a named file", "O_TMPFILE", "created", 1));
    }

    /** A process killed while it writes a module file leaves nothing that the next init keeps. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("kills")
    void aWriterKilledPartWayLeavesNothingThatTheNextInitKeeps(Kill kill) {
        App app = new App(temp.resolve("app")).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        ChildJvm.Result killed = initUnderProbe(app, kill.refused()).env("VEMO_PROBE_KILL", kill.moment())
                .run().assertNoJniWarnings();
        assertEquals(128 + 9, killed.exitCode(), killed::stderr);
        List<String> leftBehind = app.moduleDirListing();
        assertEquals(kill.leftBehind(), leftBehind.size(), leftBehind::toString);

        NativeUtils.init(app.context);
        assertEquals(List.of(PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
        assertEquals(List.of("passport", "real", "app"), ModuleLoaderTest.tags(app.elements()));
    }

    /**
     * A process killed while the host's ShellClassLoader writes its module file leaves a
     * temporary file; the next init3 removes it, as init does with its own.
     */
    @Test
    void aShellClassLoaderWriterKilledPartWayLeavesNothingThatTheNextInit3Keeps() {
        App app = new App(temp.resolve("app")).withPackedAsset(REAL_ASSET);
        ChildJvm.Result killed = ChildJvm.builder(RunNative.class)
                .preload(BuildSettings.fileCreationProbe())
                .env("VEMO_PROBE_DIR", app.moduleDir().toString())
                .env("VEMO_PROBE_KILL", "created")
                .env("VEMO_PROBE_KILL_PATH_CONTAINS", ".tmp")
                .env("VEMO_PROBE_REFUSE", "")
                .args("init3", app.root.toString(), "1")
                .run().assertNoJniWarnings();
        assertEquals(128 + 9, killed.exitCode(), killed::stderr);
        List<String> leftBehind = app.moduleDirListing().stream().filter(name -> name.endsWith(".tmp")).toList();
        assertEquals(1, leftBehind.size(), app.moduleDirListing()::toString);

        NativeUtils.init3(app.context);
        assertEquals(List.of(), app.moduleDirListing().stream().filter(name -> name.endsWith(".tmp")).toList());
        assertEquals(List.of("shell", "app"), ModuleLoaderTest.tags(app.elements()));
    }

    /**
     * Runs init for an app under args[0] whose data directory's name holds a character
     * beyond U+FFFF (its assets stay where the desktop AssetManager can name them); prints
     * what loaded and which files were written, then removes that directory, so that the
     * test JVM, whatever its locale, never has to name those files.
     */
    public static final class InitBeyondTheBmp {
        public static void main(String[] args) throws Exception {
            System.out.println("path encoding " + System.getProperty("sun.jnu.encoding"));
            App app = new App(Path.of(args[0])).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
            Path dataDir = app.root.resolve("data-\uD83D\uDE00\u4E2D");
            Context context = new DesktopContext(dataDir.toFile(), app.assets, app.loader, "base.apk");
            NativeUtils.init(context);
            Path moduleDir = dataDir.resolve("app_.dex");
            System.out.println("elements " + ModuleLoaderTest.tags(app.elements()));
            System.out.println("origin " + app.origin("Origin"));
            try (Stream<Path> files = Files.list(moduleDir)) {
                System.out.println("files " + files.map(p -> p.getFileName().toString()).sorted().toList());
            }
            Path realFile = moduleDir.resolve(REAL_FILE);
            System.out.println("real file whole " + (Files.isRegularFile(realFile) && Arrays.equals(
                    LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET))),
                    LoaderFixtures.read(realFile))));
            try (Stream<Path> files = Files.walk(dataDir)) {
                for (Path file : files.sorted(Comparator.reverseOrder()).toList()) {
                    Files.delete(file);
                }
            }
        }
    }

    @Test
    void aModuleDirectoryNamedBeyondTheBmpGetsItsModuleFiles() {
        List<String> out = ChildJvm.builder(InitBeyondTheBmp.class).env("LC_ALL", "C.UTF-8")
                .args(temp.toString()).run().assertSucceeded().stdoutLines();
        assertEquals(List.of(
                "path encoding UTF-8",
                "elements [passport, real, app]",
                "origin passport",
                "files [" + PASSPORT_FILE + ", " + REAL_FILE + "]",
                "real file whole true"), out);
    }

    /**
     * Runs init3 with the recording ShellClassLoader in front of the class path, for the app
     * at args[0]; prints what the constructor received, compared with the context's own values.
     */
    public static final class RecordInit3 {
        public static void main(String[] args) throws Exception {
            App app = new App(Path.of(args[0]));
            NativeUtils.init3(app.context);
            Object[] received = (Object[]) Class.forName("com.qlmx.jni.ShellClassLoader")
                    .getField("lastArguments").get(null);
            if (received == null) {
                System.out.println("not constructed");
                return;
            }
            System.out.println("context same " + (received[0] == app.context));
            System.out.println("package path " + received[1]);
            System.out.println("module directory " + received[2]);
            System.out.println("library path " + received[3]);
            System.out.println("parent same " + (received[4] == app.loader));
            System.out.println("module " + sha256((byte[]) received[5]));
            System.out.println("elements " + ModuleLoaderTest.tags(app.elements()));
        }
    }

    static String sha256(byte[] bytes) throws Exception {
        return HexFormat.of().formatHex(MessageDigest.getInstance("SHA-256").digest(bytes));
    }

    static Stream<Arguments> init3Assets() throws Exception {
        byte[] packed = LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET));
        byte[] varied = new byte[5000];
        new Random(5000).nextBytes(varied);
        return Stream.of(
                Arguments.of("the packed real module", packed, "[recorded, app]"),
                Arguments.of("2,048 bytes", Arrays.copyOf(varied, 2048), "[app]"),
                Arguments.of("5,000 bytes", varied, "[app]"));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("init3Assets")
    void init3HandsShellClassLoaderTheContextPathsParentAndPayload(String name, byte[] asset, String elements)
            throws Exception {
        Path root = temp.resolve("app");
        App app = new App(root).withAsset(REAL_ASSET, asset);
        List<String> out = ChildJvm.builder(RecordInit3.class)
                .prependClassPath(LoaderFixtures.shellRecorderJar().toString())
                .args(root.toString()).run().assertSucceeded().stdoutLines();
        assertEquals(List.of(
                "context same true",
                "package path " + root.resolve("base.apk"),
                "module directory " + app.moduleDir(),
                "library path null",
                "parent same true",
                "module " + sha256(LoaderFixtures.payloadOf(asset)),
                "elements " + elements), out);
        assertEquals(List.of(), app.moduleDirListing());
    }

    @Test
    void init3WithoutTheRealModuleMakesNoShellClassLoader() {
        Path root = temp.resolve("app");
        new App(root).withPackedAsset(PASSPORT_ASSET);
        List<String> out = ChildJvm.builder(RecordInit3.class)
                .prependClassPath(LoaderFixtures.shellRecorderJar().toString())
                .args(root.toString()).run().assertSucceeded().stdoutLines();
        assertEquals(List.of("not constructed"), out);
    }
}
