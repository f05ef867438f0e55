package com.qlmx.jni;

import android.content.Context;
import dalvik.system.BaseDexClassLoader;
import java.nio.ByteBuffer;

/**
 * The class loader that {@link NativeUtils#init3} makes for the core module it hands over
 * in memory. The library reads this loader's path list and puts its elements in front of
 * the app class loader's; it keeps no reference to the loader afterwards.
 *
 * <p>This reference version builds its path list from the module bytes alone, without
 * writing a file. Its constructor's parameters are what the library passes and must stay
 * as they are.
 */
public class ShellClassLoader extends BaseDexClassLoader {
    /**
     * @param context the host's context (not used here)
     * @param packageResourcePath the app's package path (not used here)
     * @param moduleDirectory the app-private module directory (not used here)
     * @param librarySearchPath native library path, null from the library
     * @param parent the app class loader
     * @param module the module archive; null or bytes that are no archive give an empty path list
     */
    public ShellClassLoader(Context context, String packageResourcePath, String moduleDirectory,
            String librarySearchPath, ClassLoader parent, byte[] module) {
        super(module == null ? new ByteBuffer[0] : new ByteBuffer[] {ByteBuffer.wrap(module)},
                librarySearchPath, parent);
    }
}
