package com.qlmx.jni;

import com.qlmx.test.BuildSettings;
import com.qlmx.test.CallLog;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.MemoryScan;
import com.qlmx.test.StackScan;
import com.qlmx.test.TestPaths;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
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
import org.junit.jupiter.api.Test;

/**
 * No copy of a secret stays behind in the process's memory once the library is done with
 * it: not in the heap (the slots are wiped when they are replaced, cleared or unloaded, and
 * every temporary copy, the signature's joined text, the SM4 bridge's key text, tokens and
 * key bytes, the copies the getters make, is wiped before its memory goes back), and not in
 * the stack below a native once it has returned.
 *
 * <p>The secret is "41" followed by 40 random CJK characters: text that doencryptLocal reads
 * as one key byte (spaced hex reads a token up to its first non-digit) and that the
 * recording MD5Util turns into a piece holding all of it. The scans look for its modified
 * UTF-8 bytes, the form native code holds it in. Java keeps these characters as UTF-16, so
 * none of Java's copies (the test's own, what the host classes received, the strings the
 * library returned) can be mistaken for one the library left. The secret is made at run
 * time, so it is in no class file; the child that is scanned gets it as the numbers of its
 * UTF-16 units, and the built-in keys only masked, so that it never holds any of them in the
 * form the scans look for. The credential bundle is made here, outside the scanned child.
 *
 * <p>The stack is read below a native frame of the probe's own right after each native
 * returns ({@link StackScan}): for the secret, the TEA codec key as bytes and as the four
 * words the cipher holds (each read big-endian, stored in the processor's order, each looked
 * for alone), the built-in SM4 key text and bytes, and a caller's SM4 key. The whole
 * process's memory is read for the secret and the codec key ({@link MemoryScan}), once per
 * step for all of them. Both scans run on every build: the ART mode too, whose text functions
 * run below the library's frames (the library wipes what its work used, theirs included),
 * and the sanitized build.
 */
class SecretWipeTest {
    /**
     * The child runs as a release app's VM does, without CheckJNI: HotSpot's -Xcheck:jni
     * hands out guarded copies of text and arrays of its own, which stand between the library
     * and the VM's copies and would hide what those keep (the copy that GetStringUTFChars
     * makes is freed unwiped, on ART, jni_internal.cc: new[] and delete[], as on HotSpot). The
     * rest of the suite runs every native under -Xcheck:jni.
     */
    @Test
    void noCopyOfASecretOutlivesItsUse() {
        String secret = randomSecret();
        byte[] codecKey = BuildSettings.codecKey();
        String bundle = HexFormat.of().formatHex(cipherOf("id#key#" + secret.substring(0, 22), codecKey));
        String maskedCodecKey = HexFormat.of().formatHex(masked(codecKey));
        String maskedSm4KeyText =
                HexFormat.of().formatHex(masked(BuildSettings.sm4KeyText().getBytes(StandardCharsets.US_ASCII)));
        String maskedSm4Key = HexFormat.of().formatHex(masked(BuildSettings.sm4Key()));
        String secretUnits = secret.chars().mapToObj(Integer::toHexString).collect(Collectors.joining(","));
        // NativeUtils comes from a class loader of the child's own, which it can drop; the
        // recording MD5Util and SM4Util from the child's class path, where the library finds
        // them whichever native frame calls it (the probe's own calls it, whose class this
        // class path loads).
        Path hostJar = Path.of(BuildSettings.hostJar());
        String withoutHostClasses = Arrays.stream(TestPaths.classPath().split(File.pathSeparator))
                .filter(entry -> !Path.of(entry).equals(hostJar))
                .collect(Collectors.joining(File.pathSeparator));
        ChildJvm.builder(SecretsLeftBehind.class)
                .withoutCheckJni()
                .classPath(BuildSettings.recordingDoublesJar() + File.pathSeparator + withoutHostClasses)
                // A small Java heap, so that a scan of all memory stays quick.
                .jvmOption("-Xmx32m")
                .jvmOption("-XX:+UseSerialGC")
                // Room for the look below the stack pointer on every ABI: the main thread's
                // default stack on 32-bit ARM (320 KiB) is smaller than the look and its
                // margin from the guard pages.
                .jvmOption("-Xss2m")
                .jvmOption("-Dvemo.test.stackScan=" + StackScan.library())
                .args(BuildSettings.hostJar(), secretUnits, bundle,
                        maskedCodecKey, maskedSm4KeyText, maskedSm4Key)
                .run()
                .assertSucceeded();
    }

    /**
     * Runs in a child JVM, with NativeUtils and the recording host classes in a class
     * loader that it drops at the end, so that the VM unloads the library (JNI_OnUnload).
     * Memory is scanned after every step, before a later allocation of the same size can
     * happen to reuse, and wipe, what a step left. Arguments: the jar of the host classes,
     * the secret's UTF-16 units in hex, the bundle, and
     * masked (each byte XOR 0xA5, in hex) the codec key, the SM4 key text and its bytes.
     */
    public static final class SecretsLeftBehind {
        interface Action {
            void run() throws Exception;
        }

        /** A step and how many copies of the secret the slots themselves hold after it. */
        record Step(String what, int slotCopies, Action action) {}

        /** What the stack scan looks for, one slot each. */
        private static final String[] WATCHED = {"the secret", "the codec key", "the codec key's words",
            "the SM4 key text", "the SM4 key", "the caller's SM4 key"};

        private static URLClassLoader loader;
        private static Class<?> nativeUtils;
        private static final List<String> failures = new ArrayList<>();

        public static void main(String[] args) throws Exception {
            String secret = Arrays.stream(args[1].split(","))
                    .map(unit -> String.valueOf((char) Integer.parseInt(unit, 16)))
                    .collect(Collectors.joining());
            String bundle = args[2];
            byte[] maskedCodecKey = HexFormat.of().parseHex(args[3]);
            MemoryScan secretScan = MemoryScan.of(secret);
            List<MemoryScan> keyScans = List.of(MemoryScan.ofMasked(maskedCodecKey, 8),
                    MemoryScan.ofMasked(inProcessorOrder(maskedCodecKey), 8));
            byte[] callersKey = new byte[16];
            new SecureRandom().nextBytes(callersKey);

            loader = new URLClassLoader(
                    new URL[] {Path.of(args[0]).toUri().toURL()},
                    SecretsLeftBehind.class.getClassLoader());
            // Initialised at once: its static initialiser loads the library, which the probe then finds.
            nativeUtils = Class.forName("com.qlmx.jni.NativeUtils", true, loader);

            StackScan.load();
            StackScan.watch(0, secretScan.masked(), MemoryScan.MIN_RUN);
            StackScan.watch(1, maskedCodecKey, 8);
            StackScan.watchWords(2, inProcessorOrder(maskedCodecKey));
            StackScan.watch(3, HexFormat.of().parseHex(args[4]), 16);
            StackScan.watch(4, HexFormat.of().parseHex(args[5]), 8);
            StackScan.watch(5, masked(callersKey.clone()), 8);

            // The bundle's plaintext is "id#key#" and the secret's first 22 characters: 69
            // bytes, fewer than the 16 blocks the cipher takes at once, so that it goes
            // through the cipher's buffer for a partial group. The ciphertext is no secret.
            byte[] bundleCipher = HexFormat.of().parseHex(bundle);
            List<Step> steps = List.of(
                    new Step("buildEncodeKey with a bundle whose appSecret is a part of the secret", 1,
                            () -> call("buildEncodeKey", bundle)),
                    new Step("DecodeTea on the bundle's ciphertext", 1,
                            () -> Arrays.fill((byte[]) call("DecodeTea", (Object) bundleCipher), (byte) 0)),
                    new Step("EncodeTea on the bundle's plaintext", 1, () -> {
                        byte[] plain = utf8("id#key#" + secret.substring(0, 22));
                        try {
                            call("EncodeTea", (Object) plain);
                        } finally {
                            Arrays.fill(plain, (byte) 0);
                        }
                    }),
                    new Step("setAppid, setAppKey and setKey with the secret, then isKey", 3, () -> {
                        call("setAppid", secret);
                        call("setAppKey", secret);
                        call("setKey", secret, null);
                        call("isKey");
                    }),
                    new Step("sign", 3, () -> call("sign", null, "T")),
                    new Step("doencryptLocal, doencryptSelf and doencrypt with the caller's key", 3, () -> {
                        call("doencryptLocal", true, new byte[16]);
                        call("doencryptSelf", false, new byte[16]);
                        call("doencrypt", true, new byte[16], callersKey, new byte[16]);
                    }),
                    new Step("getAppid and getAppKey", 3, () -> {
                        call("getAppid");
                        call("getAppKey");
                    }),
                    new Step("the exports getSign, doencrypt and doencryptECB", 3, () -> {
                        callExport("getSign", "L:L", "T");
                        callExport("doencrypt", "ZLLL:L", true, new byte[16], callersKey, new byte[16]);
                        callExport("doencryptECB", "ZLL:L", true, new byte[16], callersKey);
                    }),
                    new Step("the exports VemoCard5FG86SC4 and VemoCard1GH5DS8A", 3, () -> {
                        byte[] plain = (byte[]) callExport("VemoCard5FG86SC4", "L:L", (Object) bundleCipher);
                        try {
                            callExport("VemoCard1GH5DS8A", "L:L", (Object) plain);
                        } finally {
                            Arrays.fill(plain, (byte) 0);
                        }
                    }),
                    new Step("the exports convertJStringToChars, hexStringToUnsignedChar and isJStringBlank with "
                            + "the secret", 3, () -> {
                        callExport("convertJStringToChars", "L:T", secret);
                        callExport("hexStringToUnsignedChar", "L:B", secret);
                        callExport("isJStringBlank", "L:V", secret);
                    }),
                    new Step("setAppid and setAppKey with other texts", 1, () -> {
                        call("setAppid", "another text");
                        call("setAppKey", "another text");
                    }),
                    new Step("setKey with a blank text", 0, () -> call("setKey", "   ", null)),
                    // JNI_OnUnload runs on whichever thread the VM unloads the library on, so
                    // only the heap is read after it.
                    new Step("setAppid and setKey with the secret again, then JNI_OnUnload", 0, () -> {
                        call("setAppid", secret);
                        call("setKey", secret, null);
                        unloadLibrary();
                    }));
            List<MemoryScan> scans = new ArrayList<>(List.of(secretScan));
            scans.addAll(keyScans);
            for (Step step : steps) {
                step.action().run();
                List<List<MemoryScan.Copy>> found = MemoryScan.findAll(scans);
                List<MemoryScan.Copy> copies = found.get(0);
                if (copies.size() != step.slotCopies()) {
                    failures.add(copies.size() + " copies of the secret in memory after " + step.what()
                            + " (the slots hold " + step.slotCopies() + "): " + copies);
                }
                for (List<MemoryScan.Copy> keyCopies : found.subList(1, found.size())) {
                    if (!keyCopies.isEmpty()) {
                        failures.add("copies of the codec key (bytes or words) in memory after " + step.what() + ": "
                                + keyCopies);
                    }
                }
            }
            if (!failures.isEmpty()) {
                throw new AssertionError(String.join("\n", failures));
            }
        }

        /** Calls a native of NativeUtils from the probe's frame and records what its stack holds after it. */
        private static Object call(String name, Object... arguments) {
            Object result = StackScan.call(nativeUtils, name, arguments);
            checkStack(name);
            return result;
        }

        /** Calls a plain export (StackScan.callExport) and records what its stack holds after it. */
        private static Object callExport(String name, String shape, Object... arguments) {
            Object result = StackScan.callExport(name, shape, arguments);
            checkStack(name);
            return result;
        }

        private static void checkStack(String name) {
            List<String> found = new ArrayList<>();
            for (int slot = 0; slot < WATCHED.length; slot++) {
                int copies = StackScan.copiesAfterCall(slot);
                if (copies != 0) {
                    found.add(copies < 0 ? "no room to look" : copies + " of " + WATCHED[slot]);
                }
            }
            if (!found.isEmpty()) {
                failures.add("below the stack pointer after " + name + ": " + String.join(", ", found));
            }
        }

        /**
         * The key's four big-endian words as this processor stores them. The bytes only move,
         * so masked bytes give the masked words.
         */
        private static byte[] inProcessorOrder(byte[] key) {
            if (ByteOrder.nativeOrder() == ByteOrder.BIG_ENDIAN) {
                return key.clone();
            }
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

        /**
         * Drops the class loader; the VM unloads the library once it collects the loader,
         * calling JNI_OnUnload, and its mapping goes.
         */
        private static void unloadLibrary() throws Exception {
            nativeUtils = null;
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

    /** Each byte XOR 0xA5, as the scans take what they look for; the bytes given are zeroed. */
    private static byte[] masked(byte[] bytes) {
        byte[] masked = new byte[bytes.length];
        for (int i = 0; i < bytes.length; i++) {
            masked[i] = (byte) (bytes[i] ^ 0xA5);
        }
        Arrays.fill(bytes, (byte) 0);
        return masked;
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

    /** The codec's ciphertext of the text's UTF-8 bytes under {@code key}. */
    private static byte[] cipherOf(String plaintext, byte[] key) {
        TEAEngine tea = new TEAEngine();
        tea.init(true, new KeyParameter(key));
        byte[] pending = new byte[8 + 3];
        int filled = 0;
        ByteArrayOutputStream cipher = new ByteArrayOutputStream();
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
}
