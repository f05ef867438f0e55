package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.qlmx.test.ChildJvm;
import com.qlmx.test.JniText;
import java.util.HexFormat;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * Which JNI the suite runs on, seen from native code: HotSpot's as it is, or ART's text
 * rules as the agent gives them. The bytes of a supplementary character differ between the
 * two, so an agent that does nothing fails here.
 */
class JniTextTest {
    /** "a", U+1F600, U+0000, a lone high half, "z". */
    private static final String PROBE = "a\uD83D\uDE00\u0000\uD800z";
    private static final String HOTSPOT_FORM = "61" + "eda0bdedb880" + "c080" + "eda080" + "7a";
    private static final String ART_FORM = "61" + "f09f9880" + "c080" + "eda080" + "7a";

    private static byte[] hex(String digits) {
        return HexFormat.of().parseHex(digits);
    }

    private static String modeForm() {
        return JniText.isArtMode() ? ART_FORM : HOTSPOT_FORM;
    }

    @Test
    void getStringUtfFunctionsWriteTheFormOfTheVmInUse() {
        assertEquals(modeForm(), HexFormat.of().formatHex(JniText.utfChars(PROBE)));
        assertEquals(modeForm().length() / 2, JniText.utfLength(PROBE));
        assertEquals(modeForm(), HexFormat.of().formatHex(JniText.utfRegion(PROBE, 0, PROBE.length())));
    }

    @Test
    void aRegionThatSplitsAPairWritesLoneHalvesOnBothVms() {
        assertArrayEquals(hex("edb880"), JniText.utfRegion(PROBE, 2, 1));
        assertArrayEquals(hex("eda0bd"), JniText.utfRegion(PROBE, 1, 1));
        assertArrayEquals(hex(JniText.isArtMode() ? "f09f9880" : "eda0bdedb880"), JniText.utfRegion(PROBE, 1, 2));
    }

    @Test
    void newStringUtfReadsSurrogateHalvesAsThePairOnBothVms() {
        assertEquals(PROBE, JniText.newStringUtf(hex(HOTSPOT_FORM)));
    }

    /** Ends itself through NewStringUTF of the bytes given as hex in args[0]. */
    public static final class NewStringUtfOf {
        public static void main(String[] args) {
            JniText.newStringUtf(HexFormat.of().parseHex(args[0]));
            System.out.println("returned");
        }
    }

    /** What ART's CheckJNI aborts on, from Android 5 on: the agent ends the process too. */
    @ParameterizedTest
    @CsvSource({
            "6964f09f9880, illegal start byte 0xf0",
            "61806263,     illegal start byte 0x80",
            "61e4b8,       illegal continuation byte 0",
            "c341,         illegal continuation byte 0x41"})
    void underArtsCheckJniTextItRefusesEndsTheProcess(String bytes, String report) {
        assumeTrue(JniText.isArtMode(), "ART's CheckJNI exists only in the ART mode");
        ChildJvm.Result result = ChildJvm.builder(NewStringUtfOf.class).args(bytes).run();
        assertTrue(result.exitCode() != 0, result::stdout);
        assertEquals("", result.stdout());
        assertTrue(result.stderr().contains("JNI DETECTED ERROR IN APPLICATION: input is not valid Modified UTF-8: "
                + report + "\n"), result::stderr);
    }
}
