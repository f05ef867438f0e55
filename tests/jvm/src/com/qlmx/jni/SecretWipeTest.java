package com.qlmx.jni;

import com.qlmx.test.BuildSettings;
import com.qlmx.test.CallLog;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.MemoryScan;
import com.qlmx.test.TestPaths;
import java.io.File;
import java.lang.reflect.Method;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.SecureRandom;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;

/**
 * No copy of a secret stays behind in the process's memory once the library is done with
 * it: the slots are wiped when they are replaced, cleared or unloaded, and every temporary
 * copy (the signature's joined text, the SM4 bridge's key text, tokens and key bytes, the
 * copies the getters make) is wiped before its memory goes back.
 *
 * <p>The secret is "41" followed by 40 random CJK characters: text that doencryptLocal reads
 * as one key byte (spaced hex reads a token up to its first non-digit) and that the
 * recording MD5Util turns into a piece holding all of it. The scan ({@link MemoryScan})
 * looks for its modified UTF-8 bytes, the form native code holds it in. Java keeps these
 * characters as UTF-16, so none of Java's copies (the test's own, what the host classes
 * received, the strings the library returned) can be mistaken for one the library left.
 * The secret is made at run time, so it is in no class file or command line either.
 */
class SecretWipeTest {
    @Test
    void noCopyOfASecretOutlivesItsUse() {
        // NativeUtils comes from a class loader of the child's own, which it can drop.
        Path hostJar = Path.of(BuildSettings.hostJar());
        String withoutHostClasses = Arrays.stream(TestPaths.classPath().split(File.pathSeparator))
                .filter(entry -> !Path.of(entry).equals(hostJar))
                .collect(Collectors.joining(File.pathSeparator));
        ChildJvm.builder(SecretsLeftBehind.class)
                .classPath(withoutHostClasses)
                // A small Java heap, so that a scan of all memory stays quick.
                .jvmOption("-Xmx32m")
                .jvmOption("-XX:+UseSerialGC")
                .args(BuildSettings.recordingDoublesJar(), BuildSettings.hostJar())
                .run()
                .assertSucceeded();
    }

    /**
     * Runs in a child JVM, with NativeUtils and the recording host classes in a class
     * loader that it drops at the end, so that the VM unloads the library (JNI_OnUnload).
     * Memory is scanned after every step, before a later allocation of the same size can
     * happen to reuse, and wipe, what a step left. Arguments: the jar of the recording
     * doubles, the jar of the host classes.
     */
    public static final class SecretsLeftBehind {
        interface Action {
            void run() throws Exception;
        }

        /** A step and how many copies the slots themselves hold after it. */
        record Step(String what, int slotCopies, Action action) {}

        private static URLClassLoader loader;
        private static Natives natives;

        public static void main(String[] args) throws Exception {
            String secret = randomSecret();
            MemoryScan scan = MemoryScan.of(secret);
            loader = new URLClassLoader(
                    new URL[] {Path.of(args[0]).toUri().toURL(), Path.of(args[1]).toUri().toURL()},
                    SecretsLeftBehind.class.getClassLoader());
            natives = new Natives(loader.loadClass("com.qlmx.jni.NativeUtils"));

            List<Step> steps = List.of(
                    new Step("setAppid and setKey with the secret", 2, () -> {
                        natives.call("setAppid", secret);
                        natives.call("setKey", secret, null);
                    }),
                    new Step("sign", 2, () -> natives.call("sign", null, "T")),
                    new Step("doencryptLocal", 2, () -> natives.call("doencryptLocal", true, new byte[16])),
                    new Step("getAppid", 2, () -> natives.call("getAppid")),
                    new Step("setAppid with another text", 1, () -> natives.call("setAppid", "another text")),
                    new Step("setKey with a blank text", 0, () -> natives.call("setKey", "   ", null)),
                    new Step("setAppid and setKey with the secret again, then JNI_OnUnload", 0, () -> {
                        natives.call("setAppid", secret);
                        natives.call("setKey", secret, null);
                        unloadLibrary();
                    }));
            List<String> failures = new ArrayList<>();
            for (Step step : steps) {
                step.action().run();
                List<MemoryScan.Copy> copies = scan.find();
                if (copies.size() != step.slotCopies()) {
                    failures.add(copies.size() + " copies of the secret after " + step.what() + " (the slots hold "
                            + step.slotCopies() + "): " + copies);
                }
            }
            if (!failures.isEmpty()) {
                throw new AssertionError(String.join("\n", failures));
            }
        }

        private static String randomSecret() {
            Random random = new SecureRandom();
            StringBuilder secret = new StringBuilder("41");
            for (int i = 0; i < 40; i++) {
                secret.append((char) (0x4E00 + random.nextInt(0x5000)));
            }
            return secret.toString();
        }

        /**
         * Drops the class loader; the VM unloads the library once it collects the loader,
         * calling JNI_OnUnload, and its mapping goes.
         */
        private static void unloadLibrary() throws Exception {
            natives = null;
            loader.close();
            loader = null;
            CallLog.reset();
            for (int attempt = 0; attempt < 200; attempt++) {
                System.gc();
                if (Files.readAllLines(Path.of("/proc/self/maps")).stream().noneMatch(l -> l.endsWith("/libvemoCpp.so"))) {
                    return;
                }
                Thread.sleep(50);
            }
            throw new AssertionError("the VM did not unload libvemoCpp.so");
        }
    }

    /** The natives of a NativeUtils class, called by name. */
    private record Natives(Class<?> nativeUtils) {
        Object call(String name, Object... arguments) throws Exception {
            for (Method method : nativeUtils.getMethods()) {
                if (method.getName().equals(name) && method.getParameterCount() == arguments.length) {
                    return method.invoke(null, arguments);
                }
            }
            throw new NoSuchMethodException(name);
        }
    }
}
