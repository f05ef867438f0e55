package dalvik.system;

import java.io.File;
import java.util.ArrayList;
import java.util.List;

/**
 * Desktop stand-in for Android's base of the dex class loaders. Classes come from the
 * elements of {@link #pathList}, searched first to last after the parent has been asked,
 * as on Android. A class found through an element is defined by this loader, whichever
 * loader the element was first made for; that is what lets elements spliced in from
 * another loader's path list load classes as this loader's own.
 *
 * <p>On the desktop a module is a jar of {@code .class} files, standing in for a dex archive.
 * Public and protected members are Android's, no more: Android loads dex code only from
 * files, so there is no constructor over bytes in memory.
 */
public class BaseDexClassLoader extends ClassLoader {
    /** Read and replaced through JNI by the module loader; the field name is fixed. */
    private final DexPathList pathList;

    /**
     * @param dexPath module files, separated by {@link File#pathSeparator}
     * @param optimizedDirectory not used on the desktop
     * @param librarySearchPath not used on the desktop
     */
    public BaseDexClassLoader(String dexPath, File optimizedDirectory, String librarySearchPath, ClassLoader parent) {
        super(parent);
        this.pathList = DexPathList.fromFiles(this, dexPath);
    }

    @Override
    protected Class<?> findClass(String name) throws ClassNotFoundException {
        List<Throwable> suppressed = new ArrayList<>();
        Class<?> found = pathList.findClass(name, suppressed);
        if (found == null) {
            ClassNotFoundException notFound =
                    new ClassNotFoundException("Didn't find class \"" + name + "\" on path: " + pathList);
            suppressed.forEach(notFound::addSuppressed);
            throw notFound;
        }
        return found;
    }

    /** Defines a class that one of the path list's elements holds. */
    Class<?> defineModuleClass(String name, byte[] classFile) {
        return defineClass(name, classFile, 0, classFile.length);
    }

    @Override
    public String toString() {
        return getClass().getName() + "[" + pathList + "]";
    }
}
