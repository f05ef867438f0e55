import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Collections;
import java.util.Comparator;
import java.util.HashSet;
import java.util.List;
import java.util.Set;
import java.util.TreeSet;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Writes the Java 8 API of some modules as a jar of class files that Debian's ProGuard 6.2.2
 * can read as library classes: java JavaApiJar.java CT_SYM OUT_JAR MODULE...
 *
 * <p>ProGuard 6.2.2 reads class files up to Java 13, so neither this JDK's own java.base
 * (Java 17) nor a newer JDK will do. The JDK's lib/ct.sym holds, for javac's --release, the
 * API of every older release as stripped class files (".sig", no code): those of release
 * 8 are taken, and their version field set to 52 (Java 8), which is all they hold.
 */
public final class JavaApiJar {
    public static void main(String[] args) throws IOException {
        Path ctSym = Path.of(args[0]);
        Path out = Path.of(args[1]);
        Set<String> modules = new HashSet<>(Arrays.asList(args).subList(2, args.length));
        Set<String> written = new TreeSet<>();
        try (ZipFile symbols = new ZipFile(ctSym.toFile());
                OutputStream file = Files.newOutputStream(out);
                ZipOutputStream jar = new ZipOutputStream(file)) {
            List<? extends ZipEntry> entries = Collections.list(symbols.entries());
            entries.sort(Comparator.comparing(ZipEntry::getName));
            for (ZipEntry entry : entries) {
                // <releases>/<module>/<package path>/<Class>.sig; release 8 is the digit 8.
                String[] parts = entry.getName().split("/", 3);
                if (parts.length < 3 || !parts[0].contains("8") || !modules.contains(parts[1])
                        || !parts[2].endsWith(".sig")) {
                    continue;
                }
                String name = parts[2].substring(0, parts[2].length() - ".sig".length()) + ".class";
                if (!written.add(name)) {
                    continue;
                }
                byte[] classFile;
                try (InputStream in = symbols.getInputStream(entry)) {
                    classFile = in.readAllBytes();
                }
                classFile[6] = 0;
                classFile[7] = 52;
                ZipEntry copy = new ZipEntry(name);
                copy.setTime(0);
                jar.putNextEntry(copy);
                jar.write(classFile);
                jar.closeEntry();
            }
        }
        if (written.isEmpty()) {
            throw new IllegalStateException("no release 8 classes of " + modules + " in " + ctSym);
        }
    }
}
