package android.content;

import android.content.res.AssetManager;
import java.io.File;

/**
 * Desktop stand-in for Android's {@code Context}: the members that the library and the host
 * classes call, with Android's own signatures. Abstract, as on Android, so host code can
 * only be handed a context, never make one; the desktop's is
 * {@code android.content.DesktopContext} (desktop jar).
 */
public abstract class Context {
    /** Android's {@code MODE_PRIVATE}. */
    public static final int MODE_PRIVATE = 0;

    public Context() {}

    public abstract ClassLoader getClassLoader();

    public abstract AssetManager getAssets();

    public abstract String getPackageResourcePath();

    /** A directory of the app's own, {@code app_<name>} in its data directory, created when missing. */
    public abstract File getDir(String name, int mode);
}
