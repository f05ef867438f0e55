package com.qlmx.jni;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.AssetManager;
import android.content.res.DesktopAssets;
import com.qlmx.test.TestPaths;
import dalvik.system.BaseDexClassLoader;
import dalvik.system.PathClassLoader;
import java.io.File;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.stream.Stream;

/**
 * The module loader's fixtures (built into build/.../tests/fixtures) and a small desktop
 * app around them: a data directory, an asset directory and an app class loader over
 * fixture-app.jar.
 */
final class LoaderFixtures {
    static final String REAL_ASSET = "real_encode.qlmx";
    static final String PASSPORT_ASSET = "passport_encode.qlmx";
    static final String REAL_FILE = "qx_real_core.zip";
    static final String PASSPORT_FILE = "qx_passport_core.zip";
    /** Where the host's ShellClassLoader writes the module that init3 hands it. */
    static final String SHELL_FILE = "shell_core.zip";

    static Path dir() {
        return TestPaths.buildDir().resolve("tests/fixtures");
    }

    static Path appJar() {
        return dir().resolve("fixture-app.jar");
    }

    static Path packedAsset(String assetName) {
        return dir().resolve("assets").resolve(assetName);
    }

    static Path shellRecorderJar() {
        return dir().resolve("shell-recorder.jar");
    }

    /** The payload of a packed asset: everything between the 1,024-byte header and trailer. */
    static byte[] payloadOf(byte[] asset) {
        return Arrays.copyOfRange(asset, 1024, asset.length - 1024);
    }

    static byte[] read(Path file) {
        try {
            return Files.readAllBytes(file);
        } catch (IOException e) {
            throw new UncheckedIOException(e);
        }
    }

    /** A desktop app rooted in one directory. */
    static final class App {
        final Path root;
        final Path assetsDir;
        final AssetManager assets;
        final PathClassLoader loader;
        final Context context;

        /** An app whose class loader has {@code appElements} elements, each over fixture-app.jar. */
        App(Path root, int appElements) {
            this.root = root;
            this.assetsDir = root.resolve("assets");
            try {
                Files.createDirectories(assetsDir);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            this.assets = DesktopAssets.open(assetsDir.toString());
            String dexPath = String.join(File.pathSeparator, Collections.nCopies(appElements, appJar().toString()));
            this.loader = new PathClassLoader(dexPath, null);
            this.context = new DesktopContext(root.resolve("data").toFile(), assets, loader, root.resolve("base.apk").toString());
        }

        App(Path root) {
            this(root, 1);
        }

        Path moduleDir() {
            return root.resolve("data").resolve("app_.dex");
        }

        /** Copies the built packed asset into the app's assets. */
        App withPackedAsset(String assetName) {
            return withAsset(assetName, read(packedAsset(assetName)));
        }

        App withAsset(String assetName, byte[] bytes) {
            try {
                Files.write(assetsDir.resolve(assetName), bytes);
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
            return this;
        }

        /** The descriptions of the app path list's elements, in order. */
        List<String> elements() {
            return elementsOf(loader);
        }

        /** What {@code com.qlmx.fixture.<simpleName>.origin()} says through the app class loader. */
        String origin(String simpleName) {
            try {
                Class<?> type = Class.forName("com.qlmx.fixture." + simpleName, true, loader);
                return (String) type.getMethod("origin").invoke(null);
            } catch (ReflectiveOperationException e) {
                throw new AssertionError("cannot load " + simpleName, e);
            }
        }

        /** File names in the module directory (none when it does not exist). */
        List<String> moduleDirListing() {
            if (!Files.isDirectory(moduleDir())) {
                return List.of();
            }
            try (Stream<Path> files = Files.list(moduleDir())) {
                return files.map(p -> p.getFileName().toString()).sorted().toList();
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }

        String moduleFileMode(String name) {
            try {
                return PosixFilePermissions.toString(Files.getPosixFilePermissions(moduleDir().resolve(name)));
            } catch (IOException e) {
                throw new UncheckedIOException(e);
            }
        }
    }

    /** The element descriptions of a dex class loader's path list, read as the library reads them. */
    static List<String> elementsOf(BaseDexClassLoader loader) {
        try {
            Field pathListField = BaseDexClassLoader.class.getDeclaredField("pathList");
            pathListField.setAccessible(true);
            Object pathList = pathListField.get(loader);
            Field elementsField = pathList.getClass().getDeclaredField("dexElements");
            elementsField.setAccessible(true);
            List<String> descriptions = new ArrayList<>();
            for (Object element : (Object[]) elementsField.get(pathList)) {
                descriptions.add(String.valueOf(element));
            }
            return descriptions;
        } catch (ReflectiveOperationException e) {
            throw new AssertionError(e);
        }
    }

    private LoaderFixtures() {}
}
