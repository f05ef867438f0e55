package com.qlmx.test;

/**
 * The VM's JNI text functions as native code meets them (tests/jvm/art_jni/jni_text_probe.c),
 * and which JNI the suite runs on: HotSpot's as it is, or ART's as the agent
 * tests/jvm/art_jni/art_jni_agent.c makes HotSpot answer (system property
 * vemo.test.artJniAgent, the agent's path; child JVMs get it too).
 *
 * <pre>
 *   byte[] bytes = JniText.utfChars("\uD83D\uDE00");   // F0 9F 98 80 under ART's JNI
 * </pre>
 */
public final class JniText {
    static {
        System.load(TestPaths.required("vemo.test.jniTextProbe"));
    }

    /** True when the suite runs under the agent that gives HotSpot ART's JNI text functions. */
    public static boolean isArtMode() {
        return !agentPath().isEmpty();
    }

    /** The agent's path, or empty in the plain mode. */
    public static String agentPath() {
        return System.getProperty("vemo.test.artJniAgent", "");
    }

    /** GetStringUTFChars' bytes. */
    public static native byte[] utfChars(String text);

    /** GetStringUTFLength. */
    public static native int utfLength(String text);

    /** GetStringUTFRegion's bytes for the units from start on. */
    public static native byte[] utfRegion(String text, int start, int length);

    /** NewStringUTF of the bytes (a NUL is added after them). */
    public static native String newStringUtf(byte[] bytes);

    private JniText() {}
}
