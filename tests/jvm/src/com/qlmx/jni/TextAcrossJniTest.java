package com.qlmx.jni;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.qlmx.encryption.md5.MD5Util;
import com.qlmx.encryption.sm4.SM4Util;
import java.nio.charset.StandardCharsets;
import java.util.HexFormat;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Text that leaves Java through the library comes back as it went in, on HotSpot's JNI and
 * on ART's (the suite runs in both modes; see com.qlmx.test.JniText). ART writes a
 * supplementary character as one four-byte sequence where HotSpot writes two surrogate
 * halves, and its CheckJNI refuses four-byte sequences in NewStringUTF.
 */
class TextAcrossJniTest {
    record Text(String name, String value, boolean isUnicode) {
        @Override
        public String toString() {
            return name;
        }
    }

    /** isUnicode: well-formed UTF-16 without U+0000, so that UTF-8 (a bundle) can carry it too. */
    static Stream<Text> texts() {
        return Stream.of(
                new Text("emoji", "id\uD83D\uDE00", true),
                new Text("CJK Extension B", "\uD840\uDC00\uD869\uDED6", true),
                new Text("plain CJK", "中文标识", true),
                new Text("all lengths", "a\u00E9中\uD83D\uDE00z", true),
                new Text("two emoji in a row", "\uD83D\uDE00\uD83D\uDE01", true),
                new Text("U+0000 inside", "a\u0000b\uD83D\uDE00", false),
                new Text("lone high half", "x\uD83D", false),
                new Text("lone low half", "\uDE00y", false),
                new Text("halves swapped", "\uDE00\uD83D", false));
    }

    static Stream<Text> unicodeTexts() {
        return texts().filter(Text::isUnicode);
    }

    private static String javaSignature(String appId, String appKey, String timestamp, String secret) {
        return MD5Util.stringMD5(appId + appKey + timestamp + MD5Util.hexToString(secret));
    }

    @ParameterizedTest
    @MethodSource("texts")
    void settersAndGettersGiveTheTextBack(Text text) {
        NativeUtils.setAppid(text.value());
        NativeUtils.setAppKey("k" + text.value());
        assertEquals(text.value(), NativeUtils.getAppid());
        assertEquals("k" + text.value(), NativeUtils.getAppKey());
    }

    @ParameterizedTest
    @MethodSource("texts")
    void signSignsTheJavaConcatenation(Text text) {
        NativeUtils.setAppid(text.value());
        NativeUtils.setAppKey("k" + text.value());
        NativeUtils.setKey("e4 b8 ad", null);
        String timestamp = "t" + text.value();
        assertEquals(javaSignature(text.value(), "k" + text.value(), timestamp, "e4 b8 ad"),
                NativeUtils.sign(null, timestamp));
    }

    @ParameterizedTest
    @MethodSource("unicodeTexts")
    void aBundleFromVemoToolGivesTheTextBackAndSignsIt(Text text) {
        String bundle = VemoToolTest.makeBundle(text.value(), "k" + text.value(), "41 42");
        assertTrue(NativeUtils.buildEncodeKey(bundle));
        assertEquals(text.value(), NativeUtils.getAppid());
        assertEquals("k" + text.value(), NativeUtils.getAppKey());
        assertEquals(javaSignature(text.value(), "k" + text.value(), "T", "41 42"), NativeUtils.sign(null, "T"));
    }

    /**
     * The stored secret as SM4 key text: each token's digits end at its first non-hex
     * character, so text after them (a supplementary character, U+0000) leaves the key as it is.
     */
    @ParameterizedTest
    @ValueSource(strings = {"", "\uD83D\uDE00", "\u0000", "\uD840\uDC00中"})
    void doencryptLocalReadsTheSameKeyWhateverFollowsTheDigits(String tail) {
        String secret = "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff" + tail;
        NativeUtils.setKey(secret, null);
        byte[] plain = "sixteen bytes!!!".getBytes(StandardCharsets.US_ASCII);
        byte[] key = HexFormat.of().parseHex("00112233445566778899aabbccddeeff");
        byte[] cipher = NativeUtils.doencryptLocal(true, plain);
        assertArrayEquals(SM4Util.encryptECB(plain, key), cipher);
        assertArrayEquals(plain, NativeUtils.doencryptLocal(false, cipher));
    }
}
