package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import com.qlmx.test.BuildSettings;
import com.qlmx.test.ChildJvm;
import com.qlmx.test.FaultInjection;
import com.qlmx.test.FaultInjection.Kind;
import java.util.List;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.EnumSource;

/**
 * The fault-injection sweep ({@link FaultSweep}), one child JVM per kind of fault. The
 * allocation kinds need the allocation shim preloaded, which AddressSanitizer's own
 * allocator rules out: they run on builds without the sanitizers only; the JNI kinds run
 * everywhere.
 */
class FaultSweepTest {
    @ParameterizedTest
    @EnumSource(value = Kind.class, names = {"JNI_WITH_EXCEPTION", "JNI_NOTHING_PENDING", "ALLOCATION_AT", "ALLOCATION_FROM"})
    void everyFailurePointHolds(Kind kind) {
        assumeFalse(kind.allocates() && BuildSettings.sanitized(), "ASan's allocator replaces malloc");
        ChildJvm.Builder child = ChildJvm.builder(FaultSweep.class)
                .args(kind.name())
                .jvmOption("-Dvemo.test.faultJni=" + FaultInjection.jniLibrary())
                // Standard output stays: -Xcheck:jni writes its warnings there.
                .jvmOption("-Dvemo.test.codecKey=" + System.getProperty("vemo.test.codecKey"));
        if (kind.allocates()) child.preload(FaultInjection.allocationLibrary());
        ChildJvm.Result result = child.run();
        List<String> report = result.stderr().lines().filter(line -> line.startsWith("> ") || line.startsWith("! ")).toList();
        report.forEach(System.out::println);
        List<String> failed = report.stream().filter(line -> line.startsWith("! ")).toList();
        List<String> begun = result.stderr().lines().filter(line -> line.startsWith("~ ")).toList();
        String last = begun.isEmpty() ? "none" : begun.get(begun.size() - 1);
        assertEquals(List.of(), failed);
        assertEquals(0, result.exitCode(), () -> "the sweep ended early; last case begun: " + last + "\n" + result.stderr());
        result.assertNoJniWarnings();
    }
}
