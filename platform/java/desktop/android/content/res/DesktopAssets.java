package android.content.res;

/**
 * Makes the desktop's asset managers, which Android's framework makes for an app there.
 * Desktop only (tests and demo); it shares the stand-in's package to reach its hidden
 * constructor and fields, as the framework does on Android.
 */
public final class DesktopAssets {
    /** An asset manager over the files of {@code root}. */
    public static AssetManager open(String root) {
        return new AssetManager(root);
    }

    /** Caps what one native read returns at {@code maxReadBytes} (0 for no cap), to provoke short reads. */
    public static void limitReads(AssetManager assets, int maxReadBytes) {
        assets.maxReadBytes = maxReadBytes;
    }

    private DesktopAssets() {}
}
