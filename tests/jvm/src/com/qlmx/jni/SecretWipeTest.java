package com.qlmx.jni;

import com.qlmx.test.BuildSettings;
import com.qlmx.test.CallLog;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.MemoryScan;
import com.qlmx.test.JniText;
import com.qlmx.test.StackScan;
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
import java.util.HexFormat;
import java.util.List;
import java.util.Random;
import java.util.stream.Collectors;
import org.bouncycastle.crypto.engines.TEAEngine;
import org.bouncycastle.crypto.params.KeyParameter;
import org.junit.jupiter.api.Assumptions;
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
        // Under qemu-arm the scan of the child's memory misses the slot's own copy of a
        // secret stored from a bundle (it finds 0 where the slot holds 1), so on 32-bit
        // ARM it cannot tell a wiped secret from one it did not see.
        Assumptions.assumeFalse(System.getProperty("os.arch").equals("arm"),
                "the memory scan does not see the whole heap of a 32-bit ARM JVM under qemu-user");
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
                // Room for the look below the stack pointer on every ABI: the main thread's
                // default stack on 32-bit ARM (320 KiB) is smaller than the look and its
                // margin from the guard pages.
                .jvmOption("-Xss2m")
                .jvmOption("-Dvemo.test.stackScan=" + StackScan.library())
                .jvmOption("-Dvemo.test.codecKey=" + HexFormat.of().formatHex(BuildSettings.codecKey()))
                // The look below the stack pointer holds for the optimised builds the library
                // ships as; an unoptimised, sanitized build keeps more in frames of its own.
                // Under the ART agent, frames of the agent and of HotSpot beneath it (the
                // stand-in for the VM, whose own copies are out of the library's reach) lie
                // there too, so that mode looks at the heap only.
                .args(BuildSettings.recordingDoublesJar(), BuildSettings.hostJar(),
                        BuildSettings.sanitized() || JniText.isArtMode() ? "heap only" : "stack too")
                .run()
                .assertSucceeded();
    }

    /**
     * Runs in a child JVM, with NativeUtils and the recording host classes in a class
     * loader that it drops at the end, so that the VM unloads the library (JNI_OnUnload).
     * Memory is scanned after every step, before a later allocation of the same size can
     * happen to reuse, and wipe, what a step left. Arguments: the jar of the recording
     * doubles, the jar of the host classes, and "stack too" to look below the stack
     * pointer as well.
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
            boolean lookBelowTheStackPointer = args[2].equals("stack too");
            String secret = randomSecret();
            MemoryScan scan = MemoryScan.of(secret);
            loader = new URLClassLoader(
                    new URL[] {Path.of(args[0]).toUri().toURL(), Path.of(args[1]).toUri().toURL()},
                    SecretsLeftBehind.class.getClassLoader());
            natives = new Natives(loader.loadClass("com.qlmx.jni.NativeUtils"));

            // Below the caller's stack pointer, right after each step: the secret, the codec
            // key's bytes and its words as the processor holds them.
            StackScan.load();
            StackScan.watch(0, scan.masked());
            StackScan.watch(1, masked(BuildSettings.codecKey()));
            StackScan.watch(2, masked(nativeOrderWords(BuildSettings.codecKey())));
            // A bundle of "id#key#" and the secret's first 22 characters: 69 bytes, fewer
            // than the 16 blocks the cipher takes at once, so that it goes through the
            // cipher's buffer for a partial group. The ciphertext's hex is no secret.
            String bundlePlaintext = "id#key#" + secret.substring(0, 22);
            byte[] bundleCipher = cipherOf(bundlePlaintext);

            List<Step> steps = List.of(
                    new Step("buildEncodeKey with a bundle whose appSecret is a part of the secret", 1,
                            () -> natives.call("buildEncodeKey", HexFormat.of().formatHex(bundleCipher))),
                    new Step("DecodeTea on the bundle's ciphertext", 1, () -> {
                        Arrays.fill((byte[]) natives.call("DecodeTea", (Object) bundleCipher), (byte) 0);
                    }),
                    new Step("EncodeTea on the bundle's plaintext", 1, () -> {
                        byte[] plain = utf8(bundlePlaintext);
                        try {
                            natives.call("EncodeTea", (Object) plain);
                        } finally {
                            Arrays.fill(plain, (byte) 0);
                        }
                    }),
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
                int[] onTheStack = {StackScan.copiesBelow(0), StackScan.copiesBelow(1), StackScan.copiesBelow(2)};
                if (lookBelowTheStackPointer && !Arrays.equals(onTheStack, new int[3])) {
                    failures.add("copies below the stack pointer after " + step.what() + " of the secret, the codec key"
                            + " and its words: " + Arrays.toString(onTheStack));
                }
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

        /** Each byte XOR 0xA5, as the scans take what they look for. */
        private static byte[] masked(byte[] bytes) {
            byte[] masked = new byte[bytes.length];
            for (int i = 0; i < bytes.length; i++) {
                masked[i] = (byte) (bytes[i] ^ 0xA5);
            }
            Arrays.fill(bytes, (byte) 0);
            return masked;
        }

        /** The key's four big-endian words as this processor stores them (little-endian). */
        private static byte[] nativeOrderWords(byte[] key) {
            byte[] words = new byte[key.length];
            for (int i = 0; i < key.length; i++) {
                words[i] = key[i / 4 * 4 + 3 - i % 4];
            }
            return words;
        }

        /** The UTF-8 bytes of a text of characters below U+FFFF (the same as modified UTF-8 then). */
        private static byte[] utf8(String text) {
            byte[] bytes = new byte[3 * text.length()];
            int n = 0;
            for (int i = 0; i < text.length(); i++) {
                n = putUtf8(text.charAt(i), bytes, n);
            }
            byte[] exact = Arrays.copyOf(bytes, n);
            Arrays.fill(bytes, (byte) 0);
            return exact;
        }

        private static int putUtf8(char c, byte[] to, int at) {
            if (c < 0x80) {
                to[at++] = (byte) c;
            } else if (c < 0x800) {
                to[at++] = (byte) (0xC0 | c >> 6);
                to[at++] = (byte) (0x80 | c & 0x3F);
            } else {
                to[at++] = (byte) (0xE0 | c >> 12);
                to[at++] = (byte) (0x80 | c >> 6 & 0x3F);
                to[at++] = (byte) (0x80 | c & 0x3F);
            }
            return at;
        }

        /**
         * The codec's ciphertext of the text's UTF-8 bytes, made block by block through one
         * small buffer, so that the plaintext never stands in Java memory long enough for a
         * scan to take Java's copy for one the library left.
         */
        private static byte[] cipherOf(String plaintext) {
            TEAEngine tea = new TEAEngine();
            tea.init(true, new KeyParameter(BuildSettings.codecKey()));
            byte[] pending = new byte[8 + 3];
            int filled = 0;
            java.io.ByteArrayOutputStream cipher = new java.io.ByteArrayOutputStream();
            byte[] block = new byte[8];
            for (int i = 0; i < plaintext.length(); i++) {
                filled = putUtf8(plaintext.charAt(i), pending, filled);
                if (filled >= 8) {
                    tea.processBlock(pending, 0, block, 0);
                    cipher.write(block, 0, 8);
                    System.arraycopy(pending, 8, pending, 0, filled - 8);
                    filled -= 8;
                }
            }
            Arrays.fill(pending, filled, pending.length, (byte) 0);
            pending[7] = (byte) (8 - filled);
            tea.processBlock(pending, 0, block, 0);
            cipher.write(block, 0, 8);
            Arrays.fill(pending, (byte) 0);
            return cipher.toByteArray();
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
