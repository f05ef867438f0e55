package com.qlmx.jni;

import static com.qlmx.jni.LoaderFixtures.PASSPORT_ASSET;
import static com.qlmx.jni.LoaderFixtures.REAL_ASSET;
import static com.qlmx.jni.LoaderFixtures.SHELL_FILE;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qlmx.jni.LoaderFixtures.App;
import com.qlmx.test.ChildJvm;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.RandomAccessFile;
import java.nio.channels.FileLock;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * The host's ShellClassLoader, written against Android's public API: it loads the module
 * that init3 hands it from a read-only file in the module directory.
 */
class ShellClassLoaderTest {
    @TempDir
    Path temp;

    private static byte[] payload(String asset) {
        return LoaderFixtures.payloadOf(LoaderFixtures.read(LoaderFixtures.packedAsset(asset)));
    }

    @Test
    void aModuleFileOfAnEarlierRunIsReplacedWhole() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        // An earlier run left another module there, read-only.
        Path moduleFile = Files.createDirectories(app.moduleDir()).resolve(SHELL_FILE);
        Files.write(moduleFile, payload(PASSPORT_ASSET));
        assertTrue(moduleFile.toFile().setReadOnly());

        NativeUtils.init3(app.context);

        assertArrayEquals(payload(REAL_ASSET), LoaderFixtures.read(moduleFile));
        assertFalse(app.moduleFileMode(SHELL_FILE).contains("w"), app.moduleFileMode(SHELL_FILE));
        assertEquals(List.of(SHELL_FILE, ShellClassLoader.LOCK_FILE), app.moduleDirListing());
        assertEquals("real", app.origin("Origin"));
    }

    @Test
    void aModuleFileThatCannotBeWrittenReachesTheInit3CallerAndNothingIsSpliced() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        // A directory where the module file belongs: the rename over it fails, even as root.
        Files.createDirectories(app.moduleDir().resolve(SHELL_FILE).resolve("inside"));

        IllegalStateException thrown = assertThrows(IllegalStateException.class, () -> NativeUtils.init3(app.context));

        assertTrue(thrown.getMessage().contains(SHELL_FILE), thrown.getMessage());
        assertEquals(List.of(SHELL_FILE, ShellClassLoader.LOCK_FILE), app.moduleDirListing(), "no temporary file is left behind");
        assertEquals(List.of("app"), ModuleLoaderTest.tags(app.elements()));
    }

    @Test
    void noModuleGivesAnEmptyPathListAndNoFile() throws Exception {
        Path moduleDir = Files.createDirectories(temp.resolve("modules"));
        ShellClassLoader loader = new ShellClassLoader(null, null, moduleDir.toString(), null, null, null);
        assertEquals(List.of(), LoaderFixtures.elementsOf(loader));
        assertEquals(0, moduleDir.toFile().list().length);
    }

    @Test
    void bytesThatAreNoArchiveAreWrittenButGiveNoElement() throws Exception {
        Path moduleDir = Files.createDirectories(temp.resolve("modules"));
        byte[] notAnArchive = {1, 2, 3, 4, 5};
        ShellClassLoader loader = new ShellClassLoader(null, null, moduleDir.toString(), null, null, notAnArchive);
        assertEquals(List.of(), LoaderFixtures.elementsOf(loader));
        assertArrayEquals(notAnArchive, Files.readAllBytes(moduleDir.resolve(SHELL_FILE)));
    }
    /**
     * Another process holds the writers' lock and does not let go (stopped or frozen): the
     * module is still written and loaded after a bounded wait, and a temporary file that
     * may be that writer's is left. The timeout only tells a hang from a finish.
     */
    @Test
    void init3LoadsTheModuleWhileAnotherProcessHoldsTheWritersLock() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        Files.createDirectories(app.moduleDir());
        String othersTemporary = SHELL_FILE + ".5551212.tmp";
        Files.write(app.moduleDir().resolve(othersTemporary), new byte[] {1, 2, 3});
        Process holder = ChildJvm.builder(HoldWritersLock.class)
                .args(app.moduleDir().resolve(ShellClassLoader.LOCK_FILE).toString()).start();
        try {
            BufferedReader holderOutput = new BufferedReader(new InputStreamReader(holder.getInputStream(), StandardCharsets.UTF_8));
            assertEquals("locked", holderOutput.readLine());
            assertTimeoutPreemptively(Duration.ofSeconds(30), () -> NativeUtils.init3(app.context));
        } finally {
            holder.destroyForcibly();
            holder.waitFor();
        }
        assertEquals(List.of("shell", "app"), ModuleLoaderTest.tags(app.elements()));
        assertEquals(List.of(SHELL_FILE, othersTemporary, ShellClassLoader.LOCK_FILE), app.moduleDirListing());
        assertArrayEquals(payload(REAL_ASSET), LoaderFixtures.read(app.moduleDir().resolve(SHELL_FILE)));
    }

    /** Takes the lock on the file args[0] as a ShellClassLoader writer does, says so, and keeps it. */
    public static final class HoldWritersLock {
        public static void main(String[] args) throws Exception {
            try (RandomAccessFile file = new RandomAccessFile(args[0], "rw"); FileLock lock = file.getChannel().lock()) {
                System.out.println("locked");
                System.out.flush();
                Thread.sleep(600_000);
            }
        }
    }
}
