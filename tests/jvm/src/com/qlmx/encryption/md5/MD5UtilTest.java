package com.qlmx.encryption.md5;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

class MD5UtilTest {
    @ParameterizedTest
    @CsvSource(delimiter = '|', textBlock = """
            ''                                          | d41d8cd98f00b204e9800998ecf8427e
            abc                                         | 900150983cd24fb0d6963f7d28e17f72
            The quick brown fox jumps over the lazy dog | 9e107d9d372bb6826bd81d3542a419d6
            中                                          | aed1dfbc31703955e64806b799b67645
            """)
    void stringMD5IsTheLowerCaseHexDigestOfTheUtf8Bytes(String text, String digest) {
        assertEquals(digest, MD5Util.stringMD5(text));
    }

    @ParameterizedTest
    @CsvSource(delimiter = '|', quoteCharacter = '"', textBlock = """
            "41 62"     | Ab
            4162        | Ab
            "4 16 2"    | Ab
            "  61  "    | a
            ""          | ""
            "   "       | ""
            "aB cD"     | \u00ab\u00cd
            """)
    void hexToStringReadsDigitPairsAndSkipsSpaces(String hex, String text) {
        assertEquals(text, MD5Util.hexToString(hex));
    }

    @Test
    void hexToStringKeepsEveryByteValueAsOneCharacter() {
        assertEquals("\u00ff\u0000\u007f\u0080", MD5Util.hexToString("ff 00 7f 80"));
    }

    @ParameterizedTest
    @ValueSource(strings = {"4", "41 6", "4g", "41\t62", "0x41", "\uff10\uff11", "-1"})
    void hexToStringRejectsWhatIsNotSpacedHex(String hex) {
        assertThrows(IllegalArgumentException.class, () -> MD5Util.hexToString(hex));
    }
}
