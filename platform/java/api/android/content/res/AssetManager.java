package android.content.res;

/**
 * Desktop stand-in for Android's asset manager: the assets are the files of one
 * directory. As on Android, an app cannot make one (no public constructor); the desktop
 * makes one through {@code android.content.res.DesktopAssets} (desktop jar). The native
 * side ({@code AAssetManager_fromJava}) reads the two fields.
 */
public final class AssetManager {
    /** The directory that holds the assets. */
    final String root;

    /** The most that one native read returns, or 0 for no limit (to provoke short reads). */
    int maxReadBytes;

    AssetManager(String root) {
        this.root = root;
    }
}
