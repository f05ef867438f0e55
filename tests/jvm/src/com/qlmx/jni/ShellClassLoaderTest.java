package com.qlmx.jni;

import static com.qlmx.jni.LoaderFixtures.PASSPORT_ASSET;
import static com.qlmx.jni.LoaderFixtures.REAL_ASSET;
import static com.qlmx.jni.LoaderFixtures.SHELL_FILE;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qlmx.jni.LoaderFixtures.App;
import java.nio.file.Files;
import java.nio.file.Path;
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
        assertEquals(List.of(SHELL_FILE), app.moduleDirListing());
        assertEquals("real", app.origin("Origin"));
    }

    @Test
    void aModuleFileThatCannotBeWrittenReachesTheInit3CallerAndNothingIsSpliced() throws Exception {
        App app = new App(temp).withPackedAsset(REAL_ASSET);
        // A directory where the module file belongs: the rename over it fails, even as root.
        Files.createDirectories(app.moduleDir().resolve(SHELL_FILE).resolve("inside"));

        IllegalStateException thrown = assertThrows(IllegalStateException.class, () -> NativeUtils.init3(app.context));

        assertTrue(thrown.getMessage().contains(SHELL_FILE), thrown.getMessage());
        assertEquals(List.of(SHELL_FILE), app.moduleDirListing(), "no temporary file is left behind");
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
}
