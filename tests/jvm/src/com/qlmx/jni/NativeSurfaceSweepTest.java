package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.qlmx.jni.NativeCases.Case;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.stream.Stream;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Every native of {@link NativeUtils}, as its row in {@link NativeCases} calls it, called as
 * a careless host would: with null for every reference argument, then with empty values
 * ({@code ""}, an empty array), primitives false or 0. Each gives the result its row says,
 * or the exception of the host class it hands the arguments to; none crashes the VM or draws
 * an -Xcheck:jni warning (the run fails on either). The rows name each native exactly once.
 */
class NativeSurfaceSweepTest {
    enum Fill {
        NULLS, EMPTIES
    }

    @Test
    void theCasesNameEachNativeOfTheClassOnce() {
        Map<String, Integer> rows = new TreeMap<>();
        List<String> problems = new ArrayList<>();
        for (Case c : NativeCases.CASES) {
            if (c.method().isEmpty()) problems.add("a row's reference names no native of NativeUtils: " + c.name());
            c.method().ifPresent(m -> rows.merge(m.getName(), 1, Integer::sum));
        }
        for (Method m : NativeCases.declaredNatives()) {
            int count = rows.getOrDefault(m.getName(), 0);
            if (count == 0) problems.add("the native " + m.getName() + " has no row in NativeCases.CASES");
            if (count > 1) problems.add("the native " + m.getName() + " has " + count + " rows in NativeCases.CASES");
        }
        assertEquals(List.of(), problems);
    }

    static Stream<Arguments> calls() {
        return NativeCases.CASES.stream().filter(c -> c.method().isPresent())
                .flatMap(c -> Stream.of(Fill.values()).map(fill -> Arguments.of(c.name(), fill, c)));
    }

    private static Object argumentFor(Class<?> type, Fill fill) {
        if (type == boolean.class) return false;
        if (type == int.class) return 0;
        if (fill == Fill.EMPTIES && type == String.class) return "";
        if (fill == Fill.EMPTIES && type == byte[].class) return new byte[0];
        return null;
    }

    @BeforeEach
    void storeKnownCredentials() {
        NativeUtils.setAppid(NativeCases.APP_ID);
        NativeUtils.setAppKey(NativeCases.APP_KEY);
        NativeUtils.setKey(NativeCases.SECRET, null);
    }

    @ParameterizedTest(name = "{0} with {1}")
    @MethodSource("calls")
    void givesItsDocumentedResult(String name, Fill fill, Case c) {
        Object[] arguments = Stream.of(c.method().orElseThrow().getParameterTypes()).map(t -> argumentFor(t, fill))
                .toArray();
        Object result = null;
        Throwable thrown = null;
        try {
            result = c.call(arguments);
        } catch (Throwable t) {
            thrown = t;
        }
        (fill == Fill.NULLS ? c.withNulls : c.withEmpties).check(result, thrown);
    }
}
