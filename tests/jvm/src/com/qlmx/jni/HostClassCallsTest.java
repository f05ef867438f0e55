package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.qlmx.test.BuildSettings;
import com.qlmx.test.CallLog;
import com.qlmx.test.CallLog.Answer;
import com.qlmx.test.CallLog.Call;
import com.qlmx.test.CallLog.DoubleFailure;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.TestPaths;
import java.io.File;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.function.Supplier;
import java.util.jar.JarEntry;
import java.util.jar.JarInputStream;
import java.util.jar.JarOutputStream;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * How the library calls the host classes MD5Util and SM4Util: argument order, call order,
 * identity of what goes in and comes back, and what a Java caller sees when a class or
 * method is missing or throws. Each scenario runs in a child JVM under -Xcheck:jni whose
 * class path holds test doubles, or no host classes at all, in place of the reference ones.
 */
class HostClassCallsTest {
    @Test
    void recordingDoublesSeeTheCallsTheLibraryMakes() {
        ChildJvm.builder(RecordedCalls.class)
                .prependClassPath(BuildSettings.recordingDoublesJar())
                .jvmOption("-Dvemo.test.sm4KeyText=" + BuildSettings.sm4KeyText())
                .run()
                .assertSucceeded();
    }

    @Test
    void missingMethodsReachTheCallerAsNoSuchMethodError() {
        ChildJvm.builder(IncompleteHostClasses.class)
                .prependClassPath(BuildSettings.incompleteDoublesJar())
                .run()
                .assertSucceeded();
    }

    @Test
    void missingClassesReachTheCallerAsNoClassDefFoundError(@TempDir Path dir) throws IOException {
        Path hostJar = Path.of(BuildSettings.hostJar());
        Path withoutCompanions = dir.resolve("host-without-companions.jar");
        copyJarWithout(hostJar, withoutCompanions, "com/qlmx/encryption/");
        String classPath = Arrays.stream(TestPaths.classPath().split(File.pathSeparator))
                .map(entry -> Path.of(entry).equals(hostJar) ? withoutCompanions.toString() : entry)
                .collect(Collectors.joining(File.pathSeparator));
        ChildJvm.builder(MissingHostClasses.class).classPath(classPath).run().assertSucceeded();
    }

    private static void copyJarWithout(Path from, Path to, String prefix) throws IOException {
        try (JarInputStream in = new JarInputStream(Files.newInputStream(from));
                OutputStream file = Files.newOutputStream(to);
                JarOutputStream out = new JarOutputStream(file)) {
            for (JarEntry entry = in.getNextJarEntry(); entry != null; entry = in.getNextJarEntry()) {
                if (entry.getName().startsWith(prefix)) {
                    continue;
                }
                out.putNextEntry(new JarEntry(entry.getName()));
                in.transferTo(out);
                out.closeEntry();
            }
        }
    }

    /** Runs in a child JVM with the recording doubles of MD5Util and SM4Util. */
    public static final class RecordedCalls {
        private static final byte[] DATA = {10, 20, 30};

        public static void main(String[] args) {
            signWithEverySlotEmptyRightAfterLoad();
            signCallsHexToStringThenStringMd5AndReturnsItsResult();
            signStopsAtTheFirstFailingHostCall();
            sm4EntriesPassTheirArraysInOrderAndReturnTheVeryResult();
            keyedEntriesPassTheSlotsKeyBytes();
            keyTextThatIsNotSpacedHexGivesNullWithoutCallingSm4Util();
            exceptionsOfSm4UtilReachTheCaller();
        }

        static void signWithEverySlotEmptyRightAfterLoad() {
            String signature = NativeUtils.sign(null, "T");
            List<Call> calls = CallLog.takeCalls();
            assertEquals("hexToString() stringMD5(T<>)", describe(calls));
            assertSame(calls.get(1).result(), signature);
        }

        static void signCallsHexToStringThenStringMd5AndReturnsItsResult() {
            NativeUtils.setAppid("A");
            NativeUtils.setAppKey("B");
            NativeUtils.setKey("S", null);
            for (Object ignored : new Object[] {null, "x", new Object()}) {
                String signature = NativeUtils.sign(ignored, "T");
                List<Call> calls = CallLog.takeCalls();
                assertEquals("hexToString(S) stringMD5(ABT<S>)", describe(calls));
                assertSame(calls.get(1).result(), signature, "the signature is stringMD5's own string");
            }
        }

        record SignFailure(String method, Answer answer, String expectedCalls) {}

        static void signStopsAtTheFirstFailingHostCall() {
            List<SignFailure> failures = List.of(
                    new SignFailure("hexToString", Answer.THROW, "hexToString(S)"),
                    new SignFailure("hexToString", Answer.NULL, "hexToString(S)"),
                    new SignFailure("stringMD5", Answer.THROW, "hexToString(S) stringMD5(ABT<S>)"),
                    new SignFailure("stringMD5", Answer.NULL, "hexToString(S) stringMD5(ABT<S>)"));
            for (SignFailure f : failures) {
                CallLog.reset();
                CallLog.answerWith(f.method(), f.answer());
                String what = f.method() + " answering " + f.answer();
                if (f.answer() == Answer.THROW) {
                    DoubleFailure thrown = assertThrows(DoubleFailure.class, () -> NativeUtils.sign(null, "T"), what);
                    List<Call> calls = CallLog.takeCalls();
                    assertSame(calls.get(calls.size() - 1).thrown(), thrown, what);
                    assertEquals(f.expectedCalls(), describe(calls), what);
                } else {
                    assertNull(NativeUtils.sign(null, "T"), what);
                    assertEquals(f.expectedCalls(), describe(CallLog.takeCalls()), what);
                }
            }
            CallLog.reset();
            assertNull(NativeUtils.sign(null, null));
            assertEquals("", describe(CallLog.takeCalls()), "a null timestamp calls nothing");
        }

        static void sm4EntriesPassTheirArraysInOrderAndReturnTheVeryResult() {
            CallLog.reset();
            byte[] data = DATA.clone();
            byte[] key = new byte[16];
            byte[] iv = new byte[16];
            for (boolean encrypt : new boolean[] {true, false}) {
                byte[] result = NativeUtils.doencrypt(encrypt, data, key, iv);
                Call call = single(CallLog.takeCalls());
                assertEquals(encrypt ? "encrypt" : "decrypt", call.method());
                assertSame(data, call.argument(0));
                assertSame(key, call.argument(1));
                assertSame(iv, call.argument(2));
                assertSame(call.result(), result);

                result = NativeUtils.doencrypt(encrypt, null, null, null);
                call = single(CallLog.takeCalls());
                assertEquals(Arrays.asList(null, null, null), call.arguments(), "null arrays are handed on");
                assertSame(call.result(), result);
            }
        }

        record KeyedCase(String name, Runnable setUp, Supplier<byte[]> call, String method, byte[] key) {}

        static void keyedEntriesPassTheSlotsKeyBytes() {
            CallLog.reset();
            byte[] data = DATA.clone();
            List<KeyedCase> cases = List.of(
                    new KeyedCase("self, encrypt", () -> {}, () -> NativeUtils.doencryptSelf(true, data),
                            "encryptECB", BuildSettings.sm4Key()),
                    new KeyedCase("self, decrypt", () -> {}, () -> NativeUtils.doencryptSelf(false, data),
                            "decryptECB", BuildSettings.sm4Key()),
                    new KeyedCase("local, spaced hex", () -> NativeUtils.setKey("0a 1B ff 7", null),
                            () -> NativeUtils.doencryptLocal(true, data), "encryptECB", bytes(0x0a, 0x1b, 0xff, 0x07)),
                    new KeyedCase("local, the secret changed", () -> NativeUtils.setKey("01 02", null),
                            () -> NativeUtils.doencryptLocal(false, data), "decryptECB", bytes(1, 2)),
                    new KeyedCase("local, tokens keep their low 8 bits", () -> NativeUtils.setKey("1FF 100 -1 0x1F 1B;", null),
                            () -> NativeUtils.doencryptLocal(true, data), "encryptECB", bytes(0xff, 0x00, 0xff, 0x1f, 0x1b)),
                    new KeyedCase("local, no secret", () -> NativeUtils.setKey(" ", null),
                            () -> NativeUtils.doencryptLocal(true, data), "encryptECB", new byte[0]));
            for (KeyedCase c : cases) {
                c.setUp().run();
                byte[] result = c.call().get();
                Call call = single(CallLog.takeCalls());
                assertEquals(c.method(), call.method(), c.name());
                assertSame(data, call.argument(0), c.name() + ": data first");
                assertArrayEquals(c.key(), (byte[]) call.argument(1), c.name() + ": key second");
                assertSame(call.result(), result, c.name());
            }
            NativeUtils.setKey("01", null);
            NativeUtils.doencryptLocal(true, null);
            assertNull(single(CallLog.takeCalls()).argument(0), "a null data array is handed on");
        }

        static void keyTextThatIsNotSpacedHexGivesNullWithoutCallingSm4Util() {
            CallLog.reset();
            for (String secret : new String[] {"0a  1b", " 0a", "zz", "0a zz", "0a -", "11112222333344445"}) {
                NativeUtils.setKey(secret, null);
                assertNull(NativeUtils.doencryptLocal(true, DATA), secret);
                assertEquals("", describe(CallLog.takeCalls()), secret);
            }
        }

        record Sm4Call(String method, Supplier<byte[]> call) {}

        static void exceptionsOfSm4UtilReachTheCaller() {
            NativeUtils.setKey("01", null);
            List<Sm4Call> calls = List.of(
                    new Sm4Call("encrypt", () -> NativeUtils.doencrypt(true, DATA, DATA, DATA)),
                    new Sm4Call("decrypt", () -> NativeUtils.doencrypt(false, DATA, DATA, DATA)),
                    new Sm4Call("encryptECB", () -> NativeUtils.doencryptSelf(true, DATA)),
                    new Sm4Call("decryptECB", () -> NativeUtils.doencryptLocal(false, DATA)));
            for (Sm4Call c : calls) {
                CallLog.reset();
                CallLog.answerWith(c.method(), Answer.THROW);
                DoubleFailure thrown = assertThrows(DoubleFailure.class, c.call()::get, c.method());
                assertSame(single(CallLog.takeCalls()).thrown(), thrown, c.method());
            }
            CallLog.reset();
        }

        private static Call single(List<Call> calls) {
            assertEquals(1, calls.size(), () -> "calls: " + describe(calls));
            return calls.get(0);
        }

        private static String describe(List<Call> calls) {
            return calls.stream()
                    .map(c -> c.method() + "(" + c.arguments().stream().map(String::valueOf).collect(Collectors.joining(",")) + ")")
                    .collect(Collectors.joining(" "));
        }

        private static byte[] bytes(int... values) {
            byte[] out = new byte[values.length];
            for (int i = 0; i < values.length; i++) {
                out[i] = (byte) values[i];
            }
            return out;
        }
    }

    /** The entries that reach a host class, for the scenarios in which it fails. */
    static List<Supplier<Object>> hostCalls() {
        byte[] data = {1, 2, 3};
        return List.of(
                () -> NativeUtils.sign(null, "T"),
                () -> NativeUtils.doencrypt(true, data, data, data),
                () -> NativeUtils.doencrypt(false, data, data, data),
                () -> NativeUtils.doencryptSelf(true, data),
                () -> NativeUtils.doencryptSelf(false, data),
                () -> NativeUtils.doencryptLocal(true, data),
                () -> NativeUtils.doencryptLocal(false, data));
    }

    static void eachHostCallThrows(Class<? extends Throwable> expected) {
        NativeUtils.setAppid("A");
        NativeUtils.setAppKey("B");
        NativeUtils.setKey("01 02", null);
        List<Supplier<Object>> calls = hostCalls();
        for (int i = 0; i < calls.size(); i++) {
            Supplier<Object> call = calls.get(i);
            assertThrows(expected, call::get, "host call " + i);
        }
        // The library stays usable afterwards.
        NativeUtils.setAppid("after");
        assertEquals("after", NativeUtils.getAppid());
    }

    /** Runs in a child JVM whose MD5Util and SM4Util lack the methods the library looks up. */
    public static final class IncompleteHostClasses {
        public static void main(String[] args) {
            eachHostCallThrows(NoSuchMethodError.class);
            assertEquals(List.of(), CallLog.takeCalls(), "nothing is called once a lookup failed");
        }
    }

    /** Runs in a child JVM without MD5Util and SM4Util on its class path. */
    public static final class MissingHostClasses {
        public static void main(String[] args) {
            eachHostCallThrows(NoClassDefFoundError.class);
            // A key text that is not spaced hex is refused before the class is looked up.
            NativeUtils.setKey("zz", null);
            assertNull(NativeUtils.doencryptLocal(true, new byte[1]));
        }
    }
}
