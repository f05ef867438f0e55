package android.content;

import android.content.res.AssetManager;
import java.io.File;

/** Desktop stand-in for the few members of Android's {@code Context} that the library calls. */
public class Context {
    /** Android's {@code MODE_PRIVATE}. */
    public static final int MODE_PRIVATE = 0;

    private final File dataDir;
    private final AssetManager assets;
    private final ClassLoader classLoader;
    private final String packageResourcePath;

    public Context(File dataDir, AssetManager assets, ClassLoader classLoader, String packageResourcePath) {
        this.dataDir = dataDir;
        this.assets = assets;
        this.classLoader = classLoader;
        this.packageResourcePath = packageResourcePath;
    }

    public ClassLoader getClassLoader() {
        return classLoader;
    }

    public AssetManager getAssets() {
        return assets;
    }

    public String getPackageResourcePath() {
        return packageResourcePath;
    }

    /** {@code dataDir/app_<name>}, created when missing, as on Android. */
    public File getDir(String name, int mode) {
        File dir = new File(dataDir, "app_" + name);
        dir.mkdirs();
        return dir;
    }
}
