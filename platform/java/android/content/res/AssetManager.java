package android.content.res;

/**
 * Desktop stand-in for Android's asset manager: the assets are the files of one
 * directory. The native side ({@code AAssetManager_fromJava}) reads the two fields.
 */
public final class AssetManager {
    /** The directory that holds the assets. */
    public String root;

    /** The most that one native read returns, or 0 for no limit (to provoke short reads). */
    public int maxReadBytes;

    public AssetManager(String root) {
        this.root = root;
    }
}
