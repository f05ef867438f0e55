package com.qlmx.test;

import java.util.HexFormat;

/**
 * The build's settings and artefacts that the tests need beyond {@link TestPaths}; set by
 * the test command as system properties.
 */
public final class BuildSettings {
    /** The 16-byte TEA codec key the library was built with. */
    public static byte[] codecKey() {
        return HexFormat.of().parseHex(required("vemo.test.codecKey"));
    }

    /** The built-in SM4 key text (spaced hex) the library was built with. */
    public static String sm4KeyText() {
        return required("vemo.test.sm4KeyText");
    }

    /** The 16 bytes that {@link #sm4KeyText} writes. */
    public static byte[] sm4Key() {
        return HexFormat.of().parseHex(sm4KeyText().replace(" ", ""));
    }

    /** The jar of the reference host classes (NativeUtils, MD5Util, SM4Util, ...). */
    public static String hostJar() {
        return required("vemo.test.hostJar");
    }

    /** The jar of the recording doubles of MD5Util and SM4Util. */
    public static String recordingDoublesJar() {
        return required("vemo.test.recordingDoublesJar");
    }

    /** The jar of MD5Util and SM4Util doubles that lack the methods the library looks up. */
    public static String incompleteDoublesJar() {
        return required("vemo.test.incompleteDoublesJar");
    }

    /**
     * The preloadable library that reports each file created in the directory named by
     * VEMO_PROBE_DIR and whether it was close-on-exec from the start
     * (tests/jvm/probes/file_creation_probe.c).
     */
    public static String fileCreationProbe() {
        return required("vemo.test.fileCreationProbe");
    }

    /**
     * Whether the library is built with the sanitizers (ASan, UBSan), whose runtime takes
     * over malloc and, through dlopen, the decoder's search path.
     */
    public static boolean sanitized() {
        return Boolean.parseBoolean(required("vemo.test.sanitized"));
    }

    private static String required(String name) {
        String value = System.getProperty(name);
        if (value == null || value.isEmpty()) {
            throw new IllegalStateException("system property " + name + " is not set; run the tests through ctest");
        }
        return value;
    }

    private BuildSettings() {}
}
