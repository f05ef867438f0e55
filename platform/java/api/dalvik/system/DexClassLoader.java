package dalvik.system;

/** Desktop stand-in for Android's class loader over module files named by path. */
public class DexClassLoader extends BaseDexClassLoader {
    /**
     * @param dexPath module files, separated by {@link java.io.File#pathSeparator}; a file
     *     that is missing or not a module archive contributes no element
     * @param optimizedDirectory not used (ignored on Android too since API 26)
     * @param librarySearchPath not used on the desktop
     */
    public DexClassLoader(String dexPath, String optimizedDirectory, String librarySearchPath, ClassLoader parent) {
        super(dexPath, null, librarySearchPath, parent);
    }
}
