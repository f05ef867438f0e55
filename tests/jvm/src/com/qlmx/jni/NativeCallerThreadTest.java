package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNull;

import android.content.DesktopContext;
import android.content.res.DesktopAssets;
import com.qlmx.encryption.md5.MD5Util;
import com.qlmx.encryption.sm4.SM4Util;
import com.qlmx.jni.LoaderFixtures.App;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.NativeCaller;
import com.qlmx.test.NativeCaller.Outcome;
import com.qlmx.test.TestPaths;
import dalvik.system.PathClassLoader;
import java.io.File;
import java.lang.ref.Reference;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HexFormat;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The plain exports that call host classes (getSign, doencrypt, doencryptECB), called by
 * native code on a thread it attached itself (AttachCurrentThread), under -Xcheck:jni.
 * FindClass there starts from the system class loader, which sees none of the app's
 * classes: on Android, and in this suite too, whose classes come from the JUnit launcher's
 * class loader while the system class path holds only the launcher. Each export gives
 * there what it gives on a Java thread, through the app class loader that init was given.
 */
class NativeCallerThreadTest {
    static final byte[] DATA = "sixteen byte msg".getBytes();
    static final byte[] KEY = HexFormat.of().parseHex("0123456789abcdeffedcba9876543210");
    static final byte[] IV = HexFormat.of().parseHex("000102030405060708090a0b0c0d0e0f");

    @TempDir
    Path temp;

    @BeforeAll
    static void load() {
        NativeCaller.load();
    }

    @BeforeEach
    void storeCredentials() {
        NativeUtils.setAppid("app-1");
        NativeUtils.setAppKey("key-1");
        NativeUtils.setKey("01 23 ab CD", null);
    }

    /** A context whose app class loader sees the host classes, as an app's does (they ship in it). */
    DesktopContext appContext(ClassLoader parent) throws Exception {
        Path assets = Files.createDirectories(temp.resolve("assets"));
        PathClassLoader loader = new PathClassLoader(LoaderFixtures.appJar().toString(), parent);
        return new DesktopContext(temp.resolve("data").toFile(), DesktopAssets.open(assets.toString()), loader,
                temp.resolve("base.apk").toString());
    }

    /** One export with its arguments, and what it must give. */
    record Call(String export, Object expected, Object... args) {
        @Override
        public String toString() {
            return export;
        }
    }

    static Stream<Call> calls() throws Exception {
        byte[] cbc = SM4Util.encrypt(DATA, KEY, IV);
        byte[] ecb = SM4Util.encryptECB(DATA, KEY);
        return Stream.of(
                new Call("getSign", MD5Util.stringMD5("app-1key-11700000000" + MD5Util.hexToString("01 23 ab CD")),
                        "1700000000"),
                new Call("doencrypt", cbc, DATA, KEY, IV),
                new Call("doencrypt:decrypt", DATA, cbc, KEY, IV),
                new Call("doencryptECB", ecb, DATA, KEY),
                new Call("doencryptECB:decrypt", DATA, ecb, KEY));
    }

    static void assertGives(Object expected, Outcome outcome, String where) {
        assertNull(outcome.pending(), where);
        if (expected instanceof byte[] bytes) {
            assertArrayEquals(bytes, (byte[]) outcome.result(), where);
        } else {
            assertEquals(expected, outcome.result(), where);
        }
    }

    @ParameterizedTest
    @MethodSource("calls")
    void anAttachedThreadGetsWhatAJavaThreadGets(Call call) throws Exception {
        DesktopContext context = appContext(getClass().getClassLoader());
        NativeUtils.init(context);
        assertGives(call.expected(), NativeCaller.call(call.export(), false, 1, call.args()), "on a Java thread");
        assertGives(call.expected(), NativeCaller.call(call.export(), true, 1, call.args()), "on an attached thread");
        // The library holds the app class loader weakly, as an app's lives as long as the app.
        Reference.reachabilityFence(context);
    }

    /**
     * Many calls on one attached thread, whose local references last until it detaches: each
     * call's own end with it, and only its result stays for the caller.
     */
    @ParameterizedTest
    @MethodSource("calls")
    void manyCallsOnOneAttachedThreadLeaveNothingBehind(Call call) throws Exception {
        DesktopContext context = appContext(getClass().getClassLoader());
        NativeUtils.init(context);
        Outcome outcome = NativeCaller.call(call.export(), true, 600, call.args());
        assertGives(call.expected(), outcome, "the 600th call");
        assertEquals(0, outcome.leftReferences());
        Reference.reachabilityFence(context);
    }

    /**
     * The documented failure: when the app class loader that init was given does not see
     * the host classes either, an attached thread gets null with the loader's
     * ClassNotFoundException pending, while a Java thread still finds them by name.
     */
    @ParameterizedTest
    @MethodSource("calls")
    void anAppClassLoaderWithoutTheHostClassesGivesNullWithTheExceptionPending(Call call) throws Exception {
        App app = new App(temp);  // its class loader sees fixture-app.jar only
        NativeUtils.init(app.context);
        Outcome attached = NativeCaller.call(call.export(), true, 1, call.args());
        assertNull(attached.result());
        assertInstanceOf(ClassNotFoundException.class, attached.pending());
        assertGives(call.expected(), NativeCaller.call(call.export(), false, 1, call.args()), "on a Java thread");
        Reference.reachabilityFence(app);
    }

    /**
     * In a process where none of init, init3 and loadDex has run, there is no app class loader
     * to go to: an attached thread gets null with FindClass's NoClassDefFoundError pending.
     * The child's system class path holds only the test classes; the SDK's classes come from
     * a class loader of their own, as an app's do.
     */
    public static final class BeforeAnyInit {
        public static void main(String[] args) throws Exception {
            List<URL> sdk = new ArrayList<>();
            for (String entry : args[0].split(File.pathSeparator)) {
                sdk.add(Path.of(entry).toUri().toURL());
            }
            ClassLoader app = new URLClassLoader(sdk.toArray(URL[]::new), ClassLoader.getPlatformClassLoader());
            Class.forName("com.qlmx.jni.NativeUtils", true, app);
            NativeCaller.load();
            // Arrays of their own: this class alone is loaded, not the test around it.
            byte[] block = new byte[16];
            for (String export : List.of("getSign", "doencrypt", "doencryptECB")) {
                Object[] arguments = export.equals("getSign") ? new Object[] {"1700000000"}
                        : export.equals("doencrypt") ? new Object[] {block, block, block} : new Object[] {block, block};
                Outcome o = NativeCaller.call(export, true, 1, arguments);
                System.out.println(export + " " + o.result() + " "
                        + (o.pending() == null ? "nothing pending" : o.pending().getClass().getName()));
            }
        }
    }

    @Test
    void beforeAnyInitAnAttachedThreadGetsNullWithNoClassDefFoundErrorPending() throws Exception {
        String tests = Path.of(BeforeAnyInit.class.getProtectionDomain().getCodeSource().getLocation().toURI())
                .toString();
        List<String> sdk = Stream.of(TestPaths.classPath().split(File.pathSeparator))
                .filter(entry -> !entry.equals(tests)).toList();
        ChildJvm.Result result = ChildJvm.builder(BeforeAnyInit.class)
                .classPath(tests)
                .jvmOption("-Dvemo.test.nativeCaller=" + System.getProperty("vemo.test.nativeCaller"))
                .args(String.join(File.pathSeparator, sdk))
                .run().assertSucceeded();
        assertEquals(List.of(
                "getSign null java.lang.NoClassDefFoundError",
                "doencrypt null java.lang.NoClassDefFoundError",
                "doencryptECB null java.lang.NoClassDefFoundError"), result.stdoutLines());
    }
}
