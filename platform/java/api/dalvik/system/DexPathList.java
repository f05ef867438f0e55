package dalvik.system;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;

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
                    byte[] archive = Files.readAllBytes(new File(path).toPath());
                    elements.add(Element.of(archive, "module file \"" + path + "\""));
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

        /** Reads the class files of a jar; an empty or non-archive input is an IOException. */
        static Element of(byte[] archive, String description) throws IOException {
            if (!looksLikeZip(archive)) {
                throw new IOException("not a module archive: " + description);
            }
            Map<String, byte[]> classFiles = new HashMap<>();
            try (ZipInputStream zip = new ZipInputStream(new ByteArrayInputStream(archive))) {
                for (ZipEntry entry; (entry = zip.getNextEntry()) != null; ) {
                    if (!entry.isDirectory() && entry.getName().endsWith(".class")) {
                        classFiles.put(entry.getName(), readEntry(zip));
                    }
                }
            }
            return new Element(classFiles, description);
        }

        private static byte[] readEntry(ZipInputStream zip) throws IOException {
            ByteArrayOutputStream bytes = new ByteArrayOutputStream();
            byte[] chunk = new byte[8192];
            for (int n; (n = zip.read(chunk)) > 0; ) {
                bytes.write(chunk, 0, n);
            }
            return bytes.toByteArray();
        }

        /** A local file header or, for an empty archive, the end record. */
        private static boolean looksLikeZip(byte[] archive) {
            return archive.length >= 4 && archive[0] == 'P' && archive[1] == 'K'
                    && ((archive[2] == 3 && archive[3] == 4) || (archive[2] == 5 && archive[3] == 6));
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
