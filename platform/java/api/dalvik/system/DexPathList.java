package dalvik.system;

import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Enumeration;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.zip.ZipEntry;
import java.util.zip.ZipException;
import java.util.zip.ZipFile;

/**
 * Desktop stand-in for the ordered list of modules behind a {@link BaseDexClassLoader}.
 * The module loader reads and replaces {@link #dexElements} through JNI; its name and
 * type are fixed. Not public: Android's public API has no such class, so app code cannot
 * name it.
 */
final class DexPathList {
    /** The loader that defines the classes found here. */
    private final BaseDexClassLoader definingContext;

    /** Searched first to last. Not final: the module loader replaces the array. */
    private Element[] dexElements;

    private DexPathList(BaseDexClassLoader definingContext, Element[] dexElements) {
        this.definingContext = definingContext;
        this.dexElements = dexElements;
    }

    /**
     * One element per listed file that is a readable module archive; the rest are skipped,
     * as Android skips files it cannot open.
     */
    static DexPathList fromFiles(BaseDexClassLoader definingContext, String dexPath) {
        List<Element> elements = new ArrayList<>();
        if (dexPath != null) {
            for (String path : dexPath.split(File.pathSeparator)) {
                if (path.isEmpty()) {
                    continue;
                }
                try {
                    elements.add(Element.open(new File(path), "module file \"" + path + "\""));
                } catch (IOException skipped) {
                    // Missing, unreadable or not an archive: no element.
                }
            }
        }
        return new DexPathList(definingContext, elements.toArray(new Element[0]));
    }

    Class<?> findClass(String name, List<Throwable> suppressed) {
        for (Element element : dexElements) {
            if (element == null) {
                continue;
            }
            Class<?> found = element.findClass(name, definingContext, suppressed);
            if (found != null) {
                return found;
            }
        }
        return null;
    }

    @Override
    public String toString() {
        return "DexPathList[" + Arrays.toString(dexElements) + "]";
    }

    /** One module: the class files of one archive. */
    static final class Element {
        private final Map<String, byte[]> classFiles;
        private final String description;

        private Element(Map<String, byte[]> classFiles, String description) {
            this.classFiles = classFiles;
            this.description = description;
        }

        /**
         * Reads the class files of a jar through its central directory, as ART opens a dex
         * archive: it finds the entries it loads ({@code classes.dex}, {@code classes2.dex},
         * ...) by name in the zip's central directory and reads those alone, never the rest
         * of the archive (art/libdexfile/dex/dex_file_loader.cc, OpenAllDexFilesFromZip),
         * and a file without a central directory is no archive to it. So a module's other
         * entries, however large, cost nothing here either. A file that is missing, empty
         * or not an archive is an IOException.
         */
        static Element open(File file, String description) throws IOException {
            Map<String, byte[]> classFiles = new HashMap<>();
            try (ZipFile zip = new ZipFile(file)) {
                for (Enumeration<? extends ZipEntry> entries = zip.entries(); entries.hasMoreElements(); ) {
                    ZipEntry entry = entries.nextElement();
                    if (!entry.isDirectory() && entry.getName().endsWith(".class")) {
                        try (InputStream in = zip.getInputStream(entry)) {
                            classFiles.put(entry.getName(), readEntry(in));
                        }
                    }
                }
            } catch (ZipException notAnArchive) {
                throw new IOException("not a module archive: " + description, notAnArchive);
            }
            return new Element(classFiles, description);
        }

        private static byte[] readEntry(InputStream in) throws IOException {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] chunk = new byte[8192];
            for (int n; (n = in.read(chunk)) > 0; ) {
                bytes.write(chunk, 0, n);
            }
            return bytes.toByteArray();
        }

        Class<?> findClass(String name, BaseDexClassLoader definingContext, List<Throwable> suppressed) {
            byte[] classFile = classFiles.get(name.replace('.', '/') + ".class");
            if (classFile == null) {
                return null;
            }
            try {
                return definingContext.defineModuleClass(name, classFile);
            } catch (LinkageError e) {
                suppressed.add(e);
                return null;
            }
        }

        /** Where the element's classes come from, for example {@code module file "/path"}. */
        @Override
        public String toString() {
            return description;
        }
    }
}
