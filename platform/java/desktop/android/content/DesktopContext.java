package android.content;

import android.content.res.AssetManager;
import java.io.File;

/**
 * A desktop app's context, standing in for the one Android's framework hands an app: a
 * data directory, the app's assets, its class loader and package path. Desktop only (tests
 * and demo); host code never sees this class, only {@link Context}.
 */
public class DesktopContext extends Context {
    private final File dataDir;
    private final AssetManager assets;
    private final ClassLoader classLoader;
    private final String packageResourcePath;

    public DesktopContext(File dataDir, AssetManager assets, ClassLoader classLoader, String packageResourcePath) {
        this.dataDir = dataDir;
        this.assets = assets;
        this.classLoader = classLoader;
        this.packageResourcePath = packageResourcePath;
    }

    @Override
    public ClassLoader getClassLoader() {
        return classLoader;
    }

    @Override
    public AssetManager getAssets() {
        return assets;
    }

    @Override
    public String getPackageResourcePath() {
        return packageResourcePath;
    }

    /** {@code dataDir/app_<name>}, created when missing, as on Android. */
    @Override
    public File getDir(String name, int mode) {
        File dir = new File(dataDir, "app_" + name);
        dir.mkdirs();
        return dir;
    }
}
