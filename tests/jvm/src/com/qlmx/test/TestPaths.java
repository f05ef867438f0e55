package com.qlmx.test;

import java.nio.file.Path;
import java.util.List;

/** Where the build put what the tests need; set by the test command as system properties. */
public final class TestPaths {
    /** The class path of the test suite: tests, host classes, platform stand-ins, libraries. */
    public static String classPath() {
        return required("vemo.test.classpath");
    }

    /** The directory that holds libvemoCpp.so. */
    public static Path libraryDir() {
        return Path.of(required("vemo.test.libdir"));
    }

    /** The top of the build tree. */
    public static Path buildDir() {
        return Path.of(required("vemo.test.builddir"));
    }

    /**
     * The command words that start a JVM before the java program itself: empty on the
     * build machine, the emulator (qemu-user) in a cross build.
     */
    public static List<String> launcher() {
        String value = System.getProperty("vemo.test.launcher", "").trim();
        return value.isEmpty() ? List.of() : List.of(value.split("\\s+"));
    }

    /** A system property the test command sets; fails when it is missing. */
    static String required(String name) {
        String value = System.getProperty(name);
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException("system property " + name + " is not set; run the tests through ctest");
        }
        return value;
    }

    private TestPaths() {}
}
