package com.qlmx.jni;

import static com.qlmx.jni.LoaderFixtures.PASSPORT_ASSET;
import static com.qlmx.jni.LoaderFixtures.PASSPORT_FILE;
import static com.qlmx.jni.LoaderFixtures.REAL_ASSET;
import static com.qlmx.jni.LoaderFixtures.REAL_FILE;
import static com.qlmx.jni.LoaderFixtures.SHELL_FILE;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.AssetManager;
import android.content.res.DesktopAssets;
import com.qlmx.jni.LoaderFixtures.App;
import java.io.BufferedReader;
import java.io.File;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.FileTime;
import java.time.Duration;
import java.time.Instant;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** init and init3 in this JVM, against the desktop platform stand-ins and the built fixtures. */
class ModuleLoaderTest {
    @TempDir
    Path temp;

    /**
     * Short names for element descriptions, in order: passport, real, shell (init3's, through
     * the host's ShellClassLoader), recorded (through the recording test double), app.
     */
    static List<String> tags(List<String> elements) {
        return elements.stream().map(e -> e.contains(PASSPORT_FILE) ? "passport"
                : e.contains(REAL_FILE) ? "real"
                : e.contains(SHELL_FILE) ? "shell"
                : e.contains("recorded-module") ? "recorded"
                : e.contains("fixture-app.jar") ? "app"
                : e).toList();
    }

    /** Which packed assets the app ships, and what each native leaves behind. */
    record Presence(String name, List<String> assets,
            List<String> elementsAfterInit, Map<String, String> originsAfterInit, List<String> filesAfterInit,
            List<String> elementsAfterInit3, Map<String, String> originsAfterInit3) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Presence> presences() {
        return Stream.of(
                new Presence("both modules", List.of(REAL_ASSET, PASSPORT_ASSET),
                        List.of("passport", "real", "app"),
                        Map.of("Origin", "passport", "RealAndApp", "real", "AppOnly", "app"),
                        List.of(PASSPORT_FILE, REAL_FILE),
                        List.of("shell", "app"),
                        Map.of("Origin", "real", "RealAndApp", "real", "AppOnly", "app")),
                new Presence("real only", List.of(REAL_ASSET),
                        List.of("real", "app"),
                        Map.of("Origin", "real", "RealAndApp", "real"),
                        List.of(REAL_FILE),
                        List.of("shell", "app"),
                        Map.of("Origin", "real")),
                new Presence("passport only", List.of(PASSPORT_ASSET),
                        List.of("passport", "app"),
                        Map.of("Origin", "passport", "RealAndApp", "app"),
                        List.of(PASSPORT_FILE),
                        List.of("app"),
                        Map.of("Origin", "app")),
                new Presence("neither", List.of(),
                        List.of("app"),
                        Map.of("Origin", "app"),
                        List.of(),
                        List.of("app"),
                        Map.of("Origin", "app")));
    }

    private App appWith(Presence presence) {
        App app = new App(temp);
        presence.assets().forEach(app::withPackedAsset);
        return app;
    }

    @ParameterizedTest
    @MethodSource("presences")
    void initPutsPassportThenRealInFrontOfTheAppAndWritesReadOnlyModuleFiles(Presence presence) {
        App app = appWith(presence);
        NativeUtils.init(app.context);

        assertEquals(presence.elementsAfterInit(), tags(app.elements()));
        presence.originsAfterInit().forEach((type, origin) -> assertEquals(origin, app.origin(type), type));
        assertEquals(presence.filesAfterInit(), app.moduleDirListing());
        for (String file : presence.filesAfterInit()) {
            assertEquals("r--r--r--", app.moduleFileMode(file), file);
            String asset = file.equals(REAL_FILE) ? REAL_ASSET : PASSPORT_ASSET;
            assertArrayEquals(LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(asset))),
                    LoaderFixtures.read(app.moduleDir().resolve(file)), file);
        }
    }

    @ParameterizedTest
    @MethodSource("presences")
    void init3PutsTheRealModuleInFrontOfTheAppThroughShellClassLoader(Presence presence) {
        App app = appWith(presence);
        NativeUtils.init3(app.context);

        assertEquals(presence.elementsAfterInit3(), tags(app.elements()));
        presence.originsAfterInit3().forEach((type, origin) -> assertEquals(origin, app.origin(type), type));
        // The library writes no file; the host's ShellClassLoader writes the one it loads, read-only.
        if (presence.elementsAfterInit3().contains("shell")) {
            assertEquals(List.of(SHELL_FILE, ShellClassLoader.LOCK_FILE), app.moduleDirListing());
            assertFalse(app.moduleFileMode(SHELL_FILE).contains("w"), app.moduleFileMode(SHELL_FILE));
            assertArrayEquals(LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET))),
                    LoaderFixtures.read(app.moduleDir().resolve(SHELL_FILE)));
        } else {
            assertEquals(List.of(), app.moduleDirListing());
        }
    }

    @Test
    void appElementsKeepTheirIdentityAndOrderBehindTheModules() {
        App app = new App(temp, 3).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        List<String> before = app.elements();
        NativeUtils.init(app.context);
        List<String> after = app.elements();
        assertEquals(before, after.subList(2, after.size()));
    }

    @Test
    void eachInitSplicesAgain() {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        NativeUtils.init(app.context);
        NativeUtils.init(app.context);
        assertEquals(List.of("real", "real", "app"), tags(app.elements()));
    }

    static byte[] variedBytes(int length, long seed) {
        byte[] bytes = new byte[length];
        new Random(seed).nextBytes(bytes);
        return bytes;
    }

    /** Assets whose payload is no archive: the files hold exactly the payload and add no element. */
    @ParameterizedTest
    @ValueSource(ints = {2048, 2049, 5000, SEVERAL_PIECES})
    void moduleFileHoldsTheAssetBytesBetweenHeaderAndTrailer(int length) {
        byte[] real = variedBytes(length, length);
        byte[] passport = variedBytes(length, -length);
        App app = new App(temp).withAsset(REAL_ASSET, real).withAsset(PASSPORT_ASSET, passport);
        NativeUtils.init(app.context);

        assertEquals(List.of(PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
        assertArrayEquals(Arrays.copyOfRange(real, 1024, length - 1024), LoaderFixtures.read(app.moduleDir().resolve(REAL_FILE)));
        assertArrayEquals(Arrays.copyOfRange(passport, 1024, length - 1024),
                LoaderFixtures.read(app.moduleDir().resolve(PASSPORT_FILE)));
        assertEquals("r--r--r--", app.moduleFileMode(REAL_FILE));
        assertEquals("r--r--r--", app.moduleFileMode(PASSPORT_FILE));
        assertEquals(List.of("app"), tags(app.elements()));
    }

    /** How an asset can fall short of a packaged module. */
    record Shortfall(String name, byte[] realAsset, int maxReadBytes) {
        @Override
        public String toString() {
            return name;
        }
    }

    static Stream<Shortfall> shortfalls() {
        byte[] packed = LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET));
        return Stream.of(
                new Shortfall("empty asset", new byte[0], 0),
                new Shortfall("1,024 bytes", Arrays.copyOf(packed, 1024), 0),
                new Shortfall("2,047 bytes", Arrays.copyOf(packed, 2047), 0),
                new Shortfall("read one byte short", packed, packed.length - 1024 - 1),
                new Shortfall("read of 512 bytes", packed, 512));
    }

    @ParameterizedTest
    @MethodSource("shortfalls")
    void aShortAssetOrShortReadLoadsNothingAndWritesNothing(Shortfall shortfall) {
        App app = new App(temp).withAsset(REAL_ASSET, shortfall.realAsset());
        DesktopAssets.limitReads(app.assets, shortfall.maxReadBytes());

        NativeUtils.init(app.context);
        assertEquals(List.of("app"), tags(app.elements()));
        assertEquals(List.of(), app.moduleDirListing());

        NativeUtils.init3(app.context);
        assertEquals(List.of("app"), tags(app.elements()));
    }

    @Test
    void aReadCapThatCoversTheWholeModuleStillLoadsIt() {
        byte[] packed = LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET));
        App app = new App(temp).withAsset(REAL_ASSET, packed);
        DesktopAssets.limitReads(app.assets, packed.length - 1024);
        NativeUtils.init(app.context);
        assertEquals(List.of("real", "app"), tags(app.elements()));
    }

    @Test
    void aShortReadLeavesAnEarlierModuleFileAsItWas() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        NativeUtils.init(app.context);
        byte[] written = LoaderFixtures.read(app.moduleDir().resolve(REAL_FILE));

        App later = new App(temp).withAsset(REAL_ASSET, variedBytes(6000, 1));
        DesktopAssets.limitReads(later.assets, 100);
        NativeUtils.init(later.context);
        assertArrayEquals(written, LoaderFixtures.read(later.moduleDir().resolve(REAL_FILE)));
        assertEquals(List.of("app"), tags(later.elements()));
    }

    @Test
    void aModuleFileThatCannotBeReplacedLeavesNoTemporaryFileAndTheOtherModuleStillLoads() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        // A directory where the real module file belongs: the rename over it fails, even as root.
        Files.createDirectories(app.moduleDir().resolve(REAL_FILE));
        NativeUtils.init(app.context);

        assertEquals(List.of(PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
        assertTrue(Files.isDirectory(app.moduleDir().resolve(REAL_FILE)));
        assertEquals(List.of("passport", "app"), tags(app.elements()));
    }

    /** Starts a process that takes these flocks, one inside the other, and waits until it holds them. */
    static Process holdLocks(Path... paths) throws Exception {
        List<String> command = new ArrayList<>();
        for (Path path : paths) {
            command.addAll(List.of("flock", "--exclusive", path.toString()));
        }
        command.addAll(List.of("sh", "-c", "echo locked; exec sleep 600"));
        Process holder = new ProcessBuilder(command).redirectErrorStream(true).start();
        BufferedReader output = new BufferedReader(new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8));
        assertEquals("locked", output.readLine());
        return holder;
    }

    static void end(Process holder) throws InterruptedException {
        holder.descendants().forEach(ProcessHandle::destroyForcibly);
        holder.destroyForcibly();
        holder.waitFor();
    }

    /**
     * A writer of another process stopped at work (as Android's freezer stops cached apps):
     * it holds the lock on its temporary file, and the lock on the module directory that
     * earlier builds waited for. init waits for neither: it writes and loads both modules,
     * removes a dead writer's leftover and leaves the stopped writer's file alone. (The
     * timeout only tells a hang from a finish; ./dev bench times init with and without.)
     */
    @Test
    void initWritesAtOnceWhileAStoppedWriterHoldsItsLocks() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        Files.createDirectories(app.moduleDir());
        String stopped = ".vemoCpp-St0ppedWr1ter000.tmp";
        String dead = ".vemoCpp-DeadWr1ter000000.tmp";
        Files.write(app.moduleDir().resolve(dead), new byte[] {1, 2, 3});
        Process holder = holdLocks(app.moduleDir(), app.moduleDir().resolve(stopped));
        try {
            assertTimeoutPreemptively(Duration.ofSeconds(30), () -> NativeUtils.init(app.context));
            assertEquals(List.of("passport", "real", "app"), tags(app.elements()));
            assertEquals(List.of(stopped, PASSPORT_FILE, REAL_FILE), app.moduleDirListing());
        } finally {
            end(holder);
        }
        assertArrayEquals(LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(REAL_ASSET))),
                LoaderFixtures.read(app.moduleDir().resolve(REAL_FILE)));
    }

    /**
     * Files of the app's own beside the module files, named as an app may name its backups
     * and versions, stay as they are; only the library's own leftover (a dead writer's
     * temporary file) goes.
     */
    @Test
    void initLeavesEveryFileOfTheAppsInTheModuleDirectory() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        Files.createDirectories(app.moduleDir());
        List<String> appFiles = List.of("notes.txt", "qx_passport_core.zip.ABCDEF", "qx_real_core.zip.backup",
                "qx_real_core.zip.old123", "qx_real_core.zip.v2");
        for (String name : appFiles) {
            Files.writeString(app.moduleDir().resolve(name), "the app's " + name);
        }
        Files.write(app.moduleDir().resolve(".vemoCpp-Ab12Cd34Ef56Gh78.tmp"), new byte[] {1, 2, 3});
        NativeUtils.init(app.context);

        List<String> expected = new ArrayList<>(appFiles);
        expected.addAll(List.of(PASSPORT_FILE, REAL_FILE));
        expected.sort(null);
        assertEquals(expected, app.moduleDirListing());
        for (String name : appFiles) {
            assertEquals("the app's " + name, Files.readString(app.moduleDir().resolve(name)), name);
        }
        assertEquals(List.of("passport", "real", "app"), tags(app.elements()));
    }

    /** What a write to the module directory would change: the file's inode and times, the directory's times. */
    record Footprint(List<Object> inodes, List<FileTime> modified) {
        static Footprint of(Path directory, List<String> names) throws Exception {
            List<Object> inodes = new ArrayList<>();
            List<FileTime> modified = new ArrayList<>();
            modified.add(Files.getLastModifiedTime(directory));
            for (String name : names) {
                inodes.add(Files.getAttribute(directory.resolve(name), "unix:ino"));
                modified.add(Files.getLastModifiedTime(directory.resolve(name)));
                modified.add((FileTime) Files.getAttribute(directory.resolve(name), "unix:ctime"));
            }
            return new Footprint(inodes, modified);
        }
    }

    /**
     * A start after the first finds the module files holding the assets' payloads and leaves
     * them as they are: the same files, unchanged, and nothing new in the directory (its
     * time, set far in the past, would move with any file made, renamed or removed there).
     */
    @Test
    void aLaterInitLeavesModuleFilesThatHoldThePayloadAsTheyAre() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        NativeUtils.init(app.context);
        List<String> files = List.of(PASSPORT_FILE, REAL_FILE);
        FileTime past = FileTime.from(Instant.parse("2001-09-09T01:46:40Z"));
        for (String name : files) {
            Files.setLastModifiedTime(app.moduleDir().resolve(name), past);
        }
        Files.setLastModifiedTime(app.moduleDir(), past);
        Footprint before = Footprint.of(app.moduleDir(), files);

        App later = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        NativeUtils.init(later.context);

        assertEquals(before, Footprint.of(app.moduleDir(), files));
        assertEquals(files, later.moduleDirListing());
        assertEquals(List.of("passport", "real", "app"), tags(later.elements()));
    }

    /** An asset whose payload the library compares and writes in several pieces of 256 KiB. */
    static final int SEVERAL_PIECES = 2048 + 3 * 256 * 1024 + 17;

    /**
     * A later start with a large module: a file that differs from the asset's payload in one
     * byte, in its first, second or last piece, is replaced; one that holds it stays as it is.
     */
    @ParameterizedTest(name = "byte {0} changed")
    @ValueSource(ints = {-1, 1024, 1024 + 256 * 1024, SEVERAL_PIECES - 1025})
    void aLaterInitComparesALargeModuleFileWithTheAssetThroughout(int changedByte) throws Exception {
        byte[] asset = variedBytes(SEVERAL_PIECES, 5);
        App first = new App(temp).withAsset(REAL_ASSET, asset);
        NativeUtils.init(first.context);
        FileTime past = FileTime.from(Instant.parse("2001-09-09T01:46:40Z"));
        Files.setLastModifiedTime(first.moduleDir().resolve(REAL_FILE), past);
        Files.setLastModifiedTime(first.moduleDir(), past);
        Footprint before = Footprint.of(first.moduleDir(), List.of(REAL_FILE));

        byte[] later = asset.clone();
        if (changedByte >= 0) {
            later[changedByte] ^= 0x40;
        }
        App app = new App(temp).withAsset(REAL_ASSET, later);
        NativeUtils.init(app.context);

        assertArrayEquals(Arrays.copyOfRange(later, 1024, later.length - 1024),
                LoaderFixtures.read(app.moduleDir().resolve(REAL_FILE)));
        assertEquals(changedByte < 0, before.equals(Footprint.of(app.moduleDir(), List.of(REAL_FILE))));
        assertEquals(List.of(REAL_FILE), app.moduleDirListing());
    }

    @Test
    void aNewerAssetReplacesTheModuleFileInTheSameProcess() {
        App first = new App(temp).withPackedAsset(REAL_ASSET);
        NativeUtils.init(first.context);
        // The passport jar shipped under the real module's name: a changed real module.
        App updated = new App(temp).withAsset(REAL_ASSET, LoaderFixtures.read(LoaderFixtures.packedAsset(PASSPORT_ASSET)));
        NativeUtils.init(updated.context);

        assertEquals(List.of(REAL_FILE), updated.moduleDirListing());
        assertArrayEquals(LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(PASSPORT_ASSET))),
                LoaderFixtures.read(updated.moduleDir().resolve(REAL_FILE)));
        assertEquals("passport", updated.origin("Origin"));
    }

    /** A context whose one method misbehaves; every other call goes to a working app. */
    static final class FaultyContext extends DesktopContext {
        private final String faultyMethod;
        private final boolean throwing;

        FaultyContext(App app, String faultyMethod, boolean throwing) {
            super(app.root.resolve("data").toFile(), app.assets, app.loader, app.root.resolve("base.apk").toString());
            this.faultyMethod = faultyMethod;
            this.throwing = throwing;
        }

        private <T> T fault(String method, T value) {
            if (!method.equals(faultyMethod)) {
                return value;
            }
            if (throwing) {
                throw new IllegalStateException(method + " failed");
            }
            return null;
        }

        @Override
        public ClassLoader getClassLoader() {
            return fault("getClassLoader", super.getClassLoader());
        }

        @Override
        public File getDir(String name, int mode) {
            return fault("getDir", super.getDir(name, mode));
        }

        @Override
        public AssetManager getAssets() {
            return fault("getAssets", super.getAssets());
        }

        @Override
        public String getPackageResourcePath() {
            return fault("getPackageResourcePath", super.getPackageResourcePath());
        }
    }

    record Native(String name, Consumer<Context> call) {
        @Override
        public String toString() {
            return name;
        }
    }

    static final Native INIT = new Native("init", NativeUtils::init);
    static final Native INIT3 = new Native("init3", NativeUtils::init3);

    static Stream<Arguments> contextFaults() {
        return Stream.of(
                Arguments.of(INIT, "getClassLoader"), Arguments.of(INIT, "getDir"), Arguments.of(INIT, "getAssets"),
                Arguments.of(INIT3, "getClassLoader"), Arguments.of(INIT3, "getDir"), Arguments.of(INIT3, "getAssets"),
                Arguments.of(INIT3, "getPackageResourcePath"));
    }

    @ParameterizedTest(name = "{0} with {1} throwing")
    @MethodSource("contextFaults")
    void anExceptionFromTheContextReachesTheCallerAndNothingIsSpliced(Native nativeMethod, String method) {
        App app = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        Context context = new FaultyContext(app, method, true);
        IllegalStateException thrown = assertThrows(IllegalStateException.class, () -> nativeMethod.call().accept(context));
        assertEquals(method + " failed", thrown.getMessage());
        assertEquals(List.of("app"), tags(app.elements()));
    }

    @ParameterizedTest(name = "{0} with {1} returning null")
    @MethodSource("contextFaults")
    void aNullFromTheContextEndsTheLoadQuietly(Native nativeMethod, String method) {
        App app = new App(temp).withPackedAsset(REAL_ASSET).withPackedAsset(PASSPORT_ASSET);
        nativeMethod.call().accept(new FaultyContext(app, method, false));
        // init3 hands a null package path on to ShellClassLoader, which does not need it.
        List<String> expected = method.equals("getPackageResourcePath") ? List.of("shell", "app") : List.of("app");
        assertEquals(expected, tags(app.elements()));
    }

    @Test
    void aClassLoaderThatIsNoDexClassLoaderIsLeftAlone() {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        ClassLoader plain = new ClassLoader(null) {};
        Context context = new DesktopContext(temp.resolve("data").toFile(), app.assets, plain, "base.apk");
        NativeUtils.init(context);
        NativeUtils.init3(context);
        assertEquals(List.of("app"), tags(app.elements()));
    }

    @Test
    void aNullContextIsIgnored() {
        NativeUtils.init(null);
        NativeUtils.init3(null);
    }
}
