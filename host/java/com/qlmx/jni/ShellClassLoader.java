package com.qlmx.jni;

import android.content.Context;
import dalvik.system.BaseDexClassLoader;
import java.io.File;
import java.io.FileOutputStream;
import java.io.IOException;

/**
 * The class loader that {@link NativeUtils#init3} makes for the core module it hands over
 * as bytes. The library reads this loader's path list and puts its elements in front of
 * the app class loader's; it keeps no reference to the loader afterwards.
 *
 * <p>Android's public API loads dex code from files only: {@code BaseDexClassLoader} has one
 * public constructor, over a dex path, and the in-memory loader of level 26 and later is
 * final, with a path list the API cannot reach. So on every platform level from 21 this
 * loader writes the module to {@value #MODULE_FILE} in the module directory it is given and
 * loads it from there. The file is read-only, as Android 14 requires of a dex file it loads,
 * and is replaced whole: the bytes go to a temporary file beside it, which is renamed over
 * the module file only when complete, so a half-written module is never loaded and a
 * module file of an earlier run is replaced, not reused.
 *
 * <p>The library finds this class and its constructor by name, so the name, package and the
 * constructor's parameters must stay as they are (a shrunk app keeps them through the
 * SDK's {@code proguard.txt}).
 */
public class ShellClassLoader extends BaseDexClassLoader {
    /** The module file's name in the module directory. */
    static final String MODULE_FILE = "shell_core.zip";

    /**
     * @param context the host's context (not used here)
     * @param packageResourcePath the app's package path (not used here)
     * @param moduleDirectory the app-private module directory; the module file is written there
     * @param librarySearchPath native library path, null from the library
     * @param parent the app class loader
     * @param module the module archive; null gives an empty path list, and so do bytes that
     *     are no archive (they are written all the same)
     * @throws IllegalStateException when the module file cannot be written; nothing is
     *     loaded then, and a module file already there stays as it was
     */
    public ShellClassLoader(Context context, String packageResourcePath, String moduleDirectory,
            String librarySearchPath, ClassLoader parent, byte[] module) {
        super(writeModuleFile(moduleDirectory, module), optimizedDirectory(moduleDirectory), librarySearchPath, parent);
    }

    /** The dex path: the module file, or no file at all when there is no module or directory. */
    private static String writeModuleFile(String moduleDirectory, byte[] module) {
        if (module == null || moduleDirectory == null) {
            return "";
        }
        File target = new File(moduleDirectory, MODULE_FILE);
        File temporary = null;
        try {
            temporary = File.createTempFile(MODULE_FILE + ".", ".tmp", new File(moduleDirectory));
            writeFully(temporary, module);
            if (!temporary.setReadOnly()) {
                throw new IOException("cannot make " + temporary + " read-only");
            }
            if (!temporary.renameTo(target)) {
                throw new IOException("cannot rename " + temporary + " to " + target);
            }
            temporary = null;
            return target.getPath();
        } catch (IOException e) {
            throw new IllegalStateException("cannot write the core module to " + target, e);
        } finally {
            if (temporary != null) {
                temporary.delete();
            }
        }
    }

    private static void writeFully(File file, byte[] bytes) throws IOException {
        FileOutputStream out = new FileOutputStream(file);
        try {
            out.write(bytes);
            // On storage before the rename, so that a crash cannot leave a renamed but empty file.
            out.getFD().sync();
        } finally {
            out.close();
        }
    }

    /** Where levels before 26 keep the module's optimised code (later levels ignore it). */
    private static File optimizedDirectory(String moduleDirectory) {
        return moduleDirectory == null ? null : new File(moduleDirectory);
    }
}
