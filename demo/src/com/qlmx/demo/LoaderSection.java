package com.qlmx.demo;

import static com.qlmx.demo.Demo.show;

import android.content.Context;
import android.content.DesktopContext;
import android.content.res.DesktopAssets;
import com.qlmx.jni.NativeUtils;
import dalvik.system.BaseDexClassLoader;
import dalvik.system.PathClassLoader;
import java.io.IOException;
import java.lang.reflect.Field;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.ArrayList;
import java.util.Comparator;
import java.util.List;
import java.util.Random;
import java.util.stream.Stream;

/**
 * The core module loader: packs a module as an app ships it, runs {@code init}, and shows
 * a class that the app and the module both hold resolving to the module's version.
 * The app and module jars are the demo's sample app and core module, named by the system properties
 * {@code vemo.demo.appJar} and {@code vemo.demo.moduleJar}.
 */
final class LoaderSection implements Demo.Section {
    @Override
    public String title() {
        return "Core module loader";
    }

    @Override
    public void run(Path workDir) throws Exception {
        Path appJar = Path.of(System.getProperty("vemo.demo.appJar"));
        Path moduleJar = Path.of(System.getProperty("vemo.demo.moduleJar"));
        Path root = workDir.resolve("loader");
        deleteTree(root);
        Path assetsDir = Files.createDirectories(root.resolve("assets"));

        // 1,024 bytes of header, the module jar, 1,024 bytes of trailer.
        byte[] module = Files.readAllBytes(moduleJar);
        byte[] packed = new byte[module.length + 2048];
        new Random(2048).nextBytes(packed);
        System.arraycopy(module, 0, packed, 1024, module.length);
        Files.write(assetsDir.resolve("real_encode.qlmx"), packed);
        show("packed assets/real_encode.qlmx", packed.length + " bytes (1024 + " + module.length + " + 1024)");

        PathClassLoader appLoader = new PathClassLoader(appJar.toString(), null);
        Context context = new DesktopContext(root.resolve("data").toFile(), DesktopAssets.open(assetsDir.toString()),
                appLoader, root.resolve("base.apk").toString());
        show("app class loader elements before init", elementsOf(appLoader));
        // Asked through a second app loader, so that the one given to init has loaded nothing yet.
        show("Origin.origin() without the module", originOf(new PathClassLoader(appJar.toString(), null), "Origin"));

        NativeUtils.init(context);

        show("app class loader elements after init", elementsOf(appLoader));
        Path moduleFile = root.resolve("data/app_.dex/qx_real_core.zip");
        show("module file", root.relativize(moduleFile) + ", " + Files.size(moduleFile) + " bytes, "
                + PosixFilePermissions.toString(Files.getPosixFilePermissions(moduleFile)));
        show("Origin.origin() (in app and module)", originOf(appLoader, "Origin"));
        show("AppOnly.origin() (in the app only)", originOf(appLoader, "AppOnly"));
    }

    private static String originOf(ClassLoader loader, String simpleName) throws Exception {
        Class<?> type = Class.forName("com.qlmx.demo.sample." + simpleName, true, loader);
        return "\"" + type.getMethod("origin").invoke(null) + "\" from " + type.getClassLoader().getClass().getSimpleName();
    }

    /** The app path list's elements, read the way the library reads them. */
    private static List<String> elementsOf(BaseDexClassLoader loader) throws ReflectiveOperationException {
        Field pathListField = BaseDexClassLoader.class.getDeclaredField("pathList");
        pathListField.setAccessible(true);
        Object pathList = pathListField.get(loader);
        Field elementsField = pathList.getClass().getDeclaredField("dexElements");
        elementsField.setAccessible(true);
        List<String> names = new ArrayList<>();
        for (Object element : (Object[]) elementsField.get(pathList)) {
            String text = String.valueOf(element);
            names.add(text.substring(text.lastIndexOf('/') + 1).replace("\"", ""));
        }
        return names;
    }

    private static void deleteTree(Path root) throws IOException {
        if (!Files.exists(root)) {
            return;
        }
        try (Stream<Path> paths = Files.walk(root)) {
            for (Path path : paths.sorted(Comparator.reverseOrder()).toList()) {
                Files.delete(path);
            }
        }
    }
}
