package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.qlmx.encryption.md5.MD5Util;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Map;
import java.util.Set;
import java.util.TreeSet;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every native of {@link NativeUtils}, found by reflection, called as a careless host would:
 * with null for every reference argument, then with empty values ({@code ""}, an empty
 * array), primitives false or 0. Each gives the result its Javadoc promises, or the
 * exception of the host class it hands the arguments to; none crashes the VM or draws an
 * -Xcheck:jni warning (the run fails on either).
 *
 * <p>A new native must be given its expected results here before this test passes.
 */
class NativeSurfaceSweepTest {
    private static final String APP_ID = "sweep-id";
    private static final String APP_KEY = "sweep-key";
    private static final String SECRET = "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF";

    enum Fill {
        NULLS, EMPTIES
    }

    /** What one call must give. */
    interface Outcome {
        void check(Object result, Throwable thrown);
    }

    static Outcome returns(Object expected) {
        return (result, thrown) -> {
            if (thrown != null) {
                fail("threw " + thrown);
            }
            if (expected instanceof byte[] bytes) {
                assertArrayEquals(bytes, (byte[]) result);
            } else {
                assertEquals(expected, result);
            }
        };
    }

    static Outcome returnsBytesOfLength(int length) {
        return (result, thrown) -> {
            if (thrown != null) {
                fail("threw " + thrown);
            }
            assertEquals(length, ((byte[]) result).length);
        };
    }

    /** The host class's own exception, passed on to the caller unchanged. */
    static Outcome throwsFromSm4Util(Class<? extends Throwable> type) {
        return (result, thrown) -> {
            assertInstanceOf(type, thrown);
            assertTrue(Arrays.stream(thrown.getStackTrace()).anyMatch(f -> f.getClassName().endsWith(".SM4Util")),
                    () -> "not thrown by SM4Util: " + thrown);
        };
    }

    private static final Outcome RETURNS_NOTHING = returns(null);

    private static String expectedSignature(String timestamp) {
        return MD5Util.stringMD5(APP_ID + APP_KEY + timestamp + MD5Util.hexToString(SECRET));
    }

    /** Each native's outcome with nulls, then with empty values. */
    private static final Map<String, Outcome[]> EXPECTED = Map.ofEntries(
            Map.entry("init", new Outcome[] {RETURNS_NOTHING, RETURNS_NOTHING}),
            Map.entry("init3", new Outcome[] {RETURNS_NOTHING, RETURNS_NOTHING}),
            Map.entry("loadDexFile", new Outcome[] {returns(0), returns(0)}),
            Map.entry("setAppid", new Outcome[] {RETURNS_NOTHING, RETURNS_NOTHING}),
            Map.entry("getAppid", new Outcome[] {returns(APP_ID), returns(APP_ID)}),
            Map.entry("setAppKey", new Outcome[] {RETURNS_NOTHING, RETURNS_NOTHING}),
            Map.entry("getAppKey", new Outcome[] {returns(APP_KEY), returns(APP_KEY)}),
            Map.entry("setKey", new Outcome[] {RETURNS_NOTHING, RETURNS_NOTHING}),
            Map.entry("isKey", new Outcome[] {returns(true), returns(true)}),
            Map.entry("buildEncodeKey", new Outcome[] {returns(false), returns(false)}),
            Map.entry("sign", new Outcome[] {returns(null), returns(expectedSignature(""))}),
            Map.entry("EncodeTea", new Outcome[] {returns(null), returnsBytesOfLength(8)}),
            Map.entry("DecodeTea", new Outcome[] {returns(null), returns(null)}),
            Map.entry("doencrypt", new Outcome[] {
                throwsFromSm4Util(NullPointerException.class), throwsFromSm4Util(IllegalArgumentException.class)}),
            Map.entry("doencryptSelf", new Outcome[] {
                throwsFromSm4Util(NullPointerException.class), throwsFromSm4Util(IllegalArgumentException.class)}),
            Map.entry("doencryptLocal", new Outcome[] {
                throwsFromSm4Util(NullPointerException.class), throwsFromSm4Util(IllegalArgumentException.class)}),
            Map.entry("wltToBmp", new Outcome[] {returns(-1), returns(-1)}));

    private static Stream<Method> natives() {
        return Arrays.stream(NativeUtils.class.getDeclaredMethods())
                .filter(m -> Modifier.isNative(m.getModifiers()))
                .sorted((a, b) -> a.getName().compareTo(b.getName()));
    }

    static Stream<Arguments> calls() {
        return natives().flatMap(m -> Stream.of(Fill.values()).map(fill -> Arguments.of(m.getName(), fill, m)));
    }

    private static Object argumentFor(Class<?> type, Fill fill) {
        if (type == boolean.class) {
            return false;
        }
        if (type == int.class) {
            return 0;
        }
        if (fill == Fill.EMPTIES && type == String.class) {
            return "";
        }
        if (fill == Fill.EMPTIES && type == byte[].class) {
            return new byte[0];
        }
        return null;
    }

    @BeforeEach
    void storeKnownCredentials() {
        NativeUtils.setAppid(APP_ID);
        NativeUtils.setAppKey(APP_KEY);
        NativeUtils.setKey(SECRET, null);
    }

    @Test
    void everyNativeHasItsExpectedResults() {
        Set<String> names = natives().map(Method::getName).collect(Collectors.toCollection(TreeSet::new));
        assertEquals(new TreeSet<>(EXPECTED.keySet()), names);
    }

    @ParameterizedTest(name = "{0} with {1}")
    @MethodSource("calls")
    void givesItsDocumentedResult(String name, Fill fill, Method method) throws IllegalAccessException {
        Object[] arguments = Arrays.stream(method.getParameterTypes()).map(t -> argumentFor(t, fill)).toArray();
        Object result = null;
        Throwable thrown = null;
        try {
            result = method.invoke(null, arguments);
        } catch (InvocationTargetException e) {
            thrown = e.getCause();
        }
        Outcome[] expected = EXPECTED.get(name);
        assertNotNull(expected, "no expected results for the native " + name);
        expected[fill.ordinal()].check(result, thrown);
    }
}
